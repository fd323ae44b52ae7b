/*
 * Tests conversion of wide strings to and from UTF-8 and little-endian UTF-16 bytes: round trips
 * through characters of one to four UTF-8 bytes, every malformed UTF-8 sequence becoming one
 * U+FFFD, a lone surrogate encoded as the replacement character, and surrogate pairs.
 */
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

using namespace ondrevo;

TEST(TextEncoding, Utf8RoundTripsEveryPlane)
{
    std::wstring text = L"a\u00e9\u0416\u20ac\U0001F600";
    std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(utf8, "a\xC3\xA9\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide(utf8), text);
}

TEST(TextEncoding, MalformedInputBecomesReplacementCharacters)
{
    // The first literal is split because 'b' would otherwise be read as another hex digit of the
    // \xFF escape.
    const struct
    {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"a\xFF"
         "b",
         L"a\uFFFDb"},               // not a lead byte
        {"a\xC3", L"a\uFFFD"},       // cut off
        {"\xC0\xAF", L"\uFFFD"},     // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD"}, // a surrogate
        {"\xE2\x82"
         "x",
         L"\uFFFDx"}, // truncated in the middle
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextEncoding, Utf16LittleEndianWithSurrogatePairs)
{
    std::vector<uint8_t> bytes = WideToUtf16LE(L"A\U0001F600");
    // U+1F600 becomes the pair D83D DE00, each unit stored low byte first.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(Utf16LEToWide(bytes.data(), bytes.size()), L"A\U0001F600");

    // An unpaired surrogate and an odd last byte are kept as replacement characters.
    const uint8_t lone[] = {0x00, 0xD8, 0x41, 0x00, 0x42};
    // 00 D8 is an unpaired high surrogate and the final 42 lacks its second byte; each gives one
    // U+FFFD.
    EXPECT_EQ(Utf16LEToWide(lone, sizeof lone), L"\uFFFDA\uFFFD");
}
