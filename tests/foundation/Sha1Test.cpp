/*
 * Checks Sha1Digest against known digests, around the 64-byte block boundary where padding
 * changes, and on the UTF-16LE bytes of the info-file passphrase. DigestHex turns the 20-byte
 * result into 40 lowercase hex characters.
 */
#include "foundation/Sha1.h"

#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string DigestHex(const void* bytes, size_t length)
{
    uint8_t digest[20];
    Sha1Digest(bytes, length, digest);
    std::string hex;
    char two[3];
    for (uint8_t b : digest) {
        // two holds three chars: the two hex digits and the zero that snprintf writes after them.
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

std::string DigestHex(const std::string& text)
{
    return DigestHex(text.data(), text.size());
}

} // namespace

TEST(Sha1Digest, MatchesPublishedVectors)
{
    EXPECT_EQ(DigestHex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(DigestHex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(DigestHex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes pass through 15625 blocks, which checks the state carried from one block to
    // the next.
    EXPECT_EQ(DigestHex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1Digest, PaddingAroundTheBlockBoundary)
{
    // 55 bytes still fit the length in the same block; 56 to 63 need a second padding block.
    const struct
    {
        size_t length;
        const char* digest;
    } cases[] = {
        {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"}, {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {63, "03f09f5b158a7a8cdad920bddc29b81c18a551f5"}, {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {65, "11655326c708d70319be2610e8a57d9a5b959d3b"},
    };
    // 55 bytes, plus the 0x80 byte and the 8-byte length, fill exactly 64; 64 and 65 check a full
    // block followed by padding alone or by one more byte.
    for (const auto& c : cases)
        EXPECT_EQ(DigestHex(std::string(c.length, 'a')), c.digest) << c.length;
}

TEST(Sha1Digest, OverrideKeyIsTheDigestOfTheUtf16Passphrase)
{
    std::vector<uint8_t> bytes = ondrevo::WideToUtf16LE(L"pqzt7rsx_4bn#hye");
    // 16 wide characters give 32 bytes, so no terminator is hashed.
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(DigestHex(bytes.data(), bytes.size()), "3ea8c1891fa3a74d9d0eff093f0947468b8184f9");
}
