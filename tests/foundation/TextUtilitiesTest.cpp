/*
 * Tests the text helpers: wildcard matching, placeholder replacement, splitting, case conversion,
 * hex parsing, printable bytes, and range checks that must not wrap.
 */
#include "foundation/TextUtilities.h"

#include <gtest/gtest.h>

#include "foundation/RangeChecks.h"

namespace {

TEST(WildcardMatch, Patterns)
{
    const struct
    {
        const wchar_t* pattern;
        const wchar_t* text;
        int expected;
    } cases[] = {
        {L"*.jpg", L"a.jpg", 1},
        {L"*.jpg", L".jpg", 1},
        {L"*.jpg", L"a.jpeg", 0},
        {L"a?c", L"abc", 1},
        {L"a?c", L"ac", 0},
        {L"*", L"", 1},
        {L"**", L"", 1},
        {L"", L"", 1},
        {L"", L"a", 0},
        {L"a*b*c", L"aXbYbZc", 1},
        {L"a*b*c", L"aXbYc Z", 0},
        {L"a*", L"a", 1},
        {L"*a*", L"bab", 1},
        {L"ABC", L"abc", 0},
        {L"a*?", L"a", 0},
        {L"*x*y", L"xxyxy", 1},
    };
    // WildcardMatch returns 1 or 0. * takes any run of characters including none, ? takes exactly
    // one, and letters must match in case. For *x*y on xxyxy, the first y found is not at the end,
    // so matching must go back and try the later one.
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.expected)
            << "pattern " << testing::PrintToString(c.pattern) << " text " << testing::PrintToString(c.text);
}

TEST(ReplaceAll, ReplacesEachPlaceholderOnce)
{
    std::wstring result;
    // Replacing #p# with itself finishes instead of rescanning the inserted text. The return value
    // says whether anything was found, and the result is the unchanged input when nothing was, or
    // when the search text is empty.
    EXPECT_TRUE(ReplaceAll(L"x#p#y", result, L"#p#", L"#p#"));
    EXPECT_EQ(result, L"x#p#y");
    EXPECT_TRUE(ReplaceAll(L"#n# and #n#", result, L"#n#", L"Ondrevo"));
    EXPECT_EQ(result, L"Ondrevo and Ondrevo");
    EXPECT_TRUE(ReplaceAll(L"a#x#b", result, L"#x#", L""));
    EXPECT_EQ(result, L"ab");
    EXPECT_FALSE(ReplaceAll(L"abc", result, L"#x#", L"y"));
    EXPECT_EQ(result, L"abc");
    EXPECT_FALSE(ReplaceAll(L"abc", result, L"", L"y"));
    EXPECT_EQ(result, L"abc");
}

TEST(SplitString, Pieces)
{
    // pieces starts with a stale entry, to show that SplitString clears it. An empty input gives
    // one empty piece, a trailing separator gives an empty last piece, and an empty separator
    // leaves the whole text as one piece.
    std::vector<std::wstring> pieces{L"stale"};
    EXPECT_TRUE(SplitString(L"jpg, jpeg", L", ", pieces));
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"jpg", L"jpeg"}));
    SplitString(L"", L", ", pieces);
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L""}));
    SplitString(L"a, ", L", ", pieces);
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"a", L""}));
    SplitString(L"a, b", L"", pieces);
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"a, b"}));
}

TEST(CaseConversion, FollowsUnicodeWhateverTheLocale)
{
    // Letters beyond ASCII are mapped by Unicode whatever the C locale is.
    EXPECT_EQ(ToUpper(L"r\u00e9sum\u00e9 \u0436"), L"R\u00c9SUM\u00c9 \u0416");
    EXPECT_EQ(ToUpperString(L"$recycle.bin"), L"$RECYCLE.BIN");
    EXPECT_EQ(ToLower(L"\u00c9T\u00c9.JPG"), L"\u00e9t\u00e9.jpg");
    // Windows-1252: É (C9) -> é (E9), Š (8A) -> š (9A), Ÿ (9F) -> ÿ (FF); × (D7) stays.
    EXPECT_EQ(ToLowerA("CANON \xC9\x8A\x9F\xD7"), "canon \xE9\x9A\xFF\xD7");
    // A null pointer gives an empty string.
    EXPECT_EQ(ToLower(nullptr), L"");
}

TEST(ParseHex, DigitsAndOthers)
{
    // Each of the given count of characters counts as a digit, and a non-hex one counts as 0, so
    // 1z gives 0x10 = 16 and a count of 1 reads only the 1.
    EXPECT_EQ(ParseHex("1f", 2), 31u);
    EXPECT_EQ(ParseHex("zz", 2), 0u);
    EXPECT_EQ(ParseHex("1z", 2), 16u);
    EXPECT_EQ(ParseHex("DEADbeef", 8), 0xDEADBEEFu);
    EXPECT_EQ(ParseHex(L"Ab", 2), 0xABu);
    EXPECT_EQ(ParseHex("1f", 1), 1u);
}

TEST(ToPrintableChar, ControlBytesBecomeDots)
{
    // Control bytes become dots, while the blank and a high byte such as 0xE9 stay as they are.
    EXPECT_EQ(ToPrintableChar('\0'), '.');
    EXPECT_EQ(ToPrintableChar('\x1f'), '.');
    EXPECT_EQ(ToPrintableChar(' '), ' ');
    EXPECT_EQ(ToPrintableChar('\xe9'), '\xe9');
}

TEST(RangeChecks, NoWrapAndNoNegatives)
{
    // 0xFFFFFFF0 + 0xF reaches exactly the limit 0xFFFFFFFF; adding 0x20 would wrap past 32 bits,
    // so it is refused rather than read as small.
    EXPECT_TRUE(IsRangeWithin(0xFFFFFFF0, 0xF, 0xFFFFFFFF));
    EXPECT_FALSE(IsRangeWithin(0xFFFFFFF0, 0x20, 0xFFFFFFFF));
    // 92 + 8 = 100 fits and 93 + 8 = 101 does not. A negative start or limit is refused, and
    // 0x7FFFFFFF with length 0xFFFFFFFF is refused even though the sum wraps to 0x7FFFFFFE in 32
    // bits.
    EXPECT_TRUE(IsRangeWithinSigned(92, 8, 100));
    EXPECT_FALSE(IsRangeWithinSigned(93, 8, 100));
    EXPECT_FALSE(IsRangeWithinSigned(-4, 8, 100));
    EXPECT_FALSE(IsRangeWithinSigned(0, 8, -1));
    EXPECT_FALSE(IsRangeWithinSigned(0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF));
}

} // namespace
