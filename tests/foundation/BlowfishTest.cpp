/*
 * Checks the Blowfish cipher against fixed constants and known answers: the initial P-array and
 * S-boxes, single-block encryption and ECB decryption of listed key and block pairs, CBC and CFB
 * decryption in place, and the rules on key and buffer lengths. Each cipher is built from a key,
 * its length and an 8-byte initial vector. EncryptBlock works on one block held as two 32-bit
 * halves. Decrypt works on a whole buffer in a chosen mode and carries its chain from call to call
 * until ResetChain.
 */
#include "foundation/Blowfish.h"

#include "foundation/BlowfishTables.h"
#include "foundation/ByteOrder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace ondrevo;

namespace {

// Turns each pair of hex digits into one byte. A trailing odd digit is dropped, and a pair that is
// not hex makes std::stoul throw.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Eight zero bytes used as the initial vector where only EncryptBlock or ECB decryption is
// exercised.
const uint8_t kZeroVector[8] = {};

// Reads the 8-byte block as two big-endian halves, encrypts them in place and packs the left half
// above the right, so the result reads like the block's 16-digit hex. For example, halves
// 0x4EF99745 and 0x6198DD78 give 0x4EF997456198DD78.
uint64_t EncryptOne(const std::vector<uint8_t>& key, const std::vector<uint8_t>& plain)
{
    CBlowfish cipher(key.data(), key.size(), kZeroVector);
    uint32_t left = LoadU32BE(plain.data());
    uint32_t right = LoadU32BE(plain.data() + 4);
    cipher.EncryptBlock(left, right);
    return (static_cast<uint64_t>(left) << 32) | right;
}

} // namespace

// Indices 0, 1 and 17 are the first, second and last of the 18 P entries. S is indexed as four
// boxes of 256 words each.
TEST(Blowfish, InitialStateIsTheDigitsOfPi)
{
    EXPECT_EQ(kBlowfishInitialP[0], 0x243F6A88u);
    EXPECT_EQ(kBlowfishInitialP[1], 0x85A308D3u);
    EXPECT_EQ(kBlowfishInitialP[17], 0x8979FB1Bu);
    EXPECT_EQ(kBlowfishInitialS[0][0], 0xD1310BA6u);
    EXPECT_EQ(kBlowfishInitialS[3][255], 0x3AC372E6u);
}

TEST(Blowfish, EcbMatchesPublishedVectorsBothWays)
{
    const struct
    {
        const char* key;
        const char* plain;
        uint64_t cipher;
    } cases[] = {
        // Eric Young's test vectors.
        {"0000000000000000", "0000000000000000", 0x4EF997456198DD78},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", 0x51866FD5B85ECB8A},
        {"3000000000000000", "1000000000000001", 0x7D856F9A613063F2},
        {"1111111111111111", "1111111111111111", 0x2466DD878B963C9D},
        {"0123456789ABCDEF", "1111111111111111", 0x61F9C3802281B096},
        {"FEDCBA9876543210", "0123456789ABCDEF", 0x0ACEAB0FC6A0A28D},
        {"7CA110454A1A6E57", "01A1D6D039776742", 0x59C68245EB05282B},
        // A one-byte key is repeated across the P-array.
        {"F0", "FEDCBA9876543210", 0xF9AD597C49DB005E},
        // The override file's key: the 20-byte digest of the passphrase.
        {"3ea8c1891fa3a74d9d0eff093f0947468b8184f9", "0000000000000000", 0x70756E28E2D0FDC8},
    };
    // Each case is checked forwards through EncryptBlock, then backwards by decrypting the
    // expected cipher block in ECB mode.
    for (const auto& c : cases) {
        std::vector<uint8_t> key = FromHex(c.key);
        std::vector<uint8_t> block = FromHex(c.plain);
        EXPECT_EQ(EncryptOne(key, block), c.cipher) << c.key;

        CBlowfish cipher(key.data(), key.size(), kZeroVector);
        std::vector<uint8_t> buffer(8);
        // The high 32 bits are the left half, matching EncryptOne's packing, so the buffer holds
        // the cipher block in big-endian order.
        StoreU32BE(buffer.data(), static_cast<uint32_t>(c.cipher >> 32));
        StoreU32BE(buffer.data() + 4, static_cast<uint32_t>(c.cipher));
        cipher.Decrypt(buffer.data(), buffer.size(), Ecb);
        EXPECT_EQ(buffer, block) << c.key;
    }
}

TEST(Blowfish, CbcDecryptsInPlaceChainingOnTheCipherBlocks)
{
    std::vector<uint8_t> key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    std::vector<uint8_t> iv = FromHex("FEDCBA9876543210");
    std::vector<uint8_t> buffer = FromHex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    CBlowfish cipher(key.data(), key.size(), iv.data());
    // The 32-byte buffer is decrypted in place as four chained blocks. The expected text is 28
    // characters plus four zero bytes that fill out the last block.
    cipher.Decrypt(buffer.data(), buffer.size(), Cbc);

    std::string plain = "7654321 Now is the time for ";
    plain.append(4, '\0');
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), plain);

    // ResetChain starts again from the initial vector; without it the chain runs on.
    std::vector<uint8_t> again = FromHex("6B77B4D63006DEE6");
    cipher.ResetChain();
    cipher.Decrypt(again.data(), again.size(), Cbc);
    EXPECT_EQ(std::string(again.begin(), again.end()), plain.substr(0, 8));
}

TEST(Blowfish, CfbDecryptsWithTheEncipheredChain)
{
    std::vector<uint8_t> key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    std::vector<uint8_t> iv = FromHex("FEDCBA9876543210");
    CBlowfish cipher(key.data(), key.size(), iv.data());

    // Encipher two blocks by hand: C = P xor E(previous C), starting from the vector.
    std::vector<uint8_t> plain = FromHex("37363534333231204E6F77206973207468");
    // 34 hex digits give 17 bytes. Resizing keeps the first 16, exactly two blocks.
    plain.resize(16);
    std::vector<uint8_t> encrypted(16);
    std::vector<uint8_t> previous = iv;
    for (size_t pos = 0; pos < 16; pos += 8) {
        uint32_t left = LoadU32BE(previous.data());
        uint32_t right = LoadU32BE(previous.data() + 4);
        cipher.EncryptBlock(left, right);
        uint8_t stream[8];
        StoreU32BE(stream, left);
        StoreU32BE(stream + 4, right);
        for (int i = 0; i < 8; ++i)
            encrypted[pos + i] = plain[pos + i] ^ stream[i];
        // The cipher block just written feeds the next keystream, so the decryption must chain on
        // cipher blocks, not on plain ones.
        previous.assign(encrypted.begin() + pos, encrypted.begin() + pos + 8);
    }
    cipher.Decrypt(encrypted.data(), encrypted.size(), Cfb);
    EXPECT_EQ(encrypted, plain);
}

TEST(Blowfish, KeyLengthRules)
{
    // The bytes i*7+1 are distinct for i below 64, so cutting the key at 55 bytes really drops key
    // material.
    uint8_t key[64];
    for (int i = 0; i < 64; ++i)
        key[i] = static_cast<uint8_t>(i * 7 + 1);
    try {
        // A zero length throws a std::exception with the text "Incorrect key length" instead of
        // building a cipher.
        CBlowfish cipher(key, 0, kZeroVector);
        FAIL() << "an empty key was accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Incorrect key length");
    }

    std::vector<uint8_t> block(8, 0x5A);
    std::vector<uint8_t> first56(key, key + 56);
    std::vector<uint8_t> all64(key, key + 64);
    // Bytes past the 56th are ignored, so a 64-byte key encrypts like its first 56 bytes. A
    // 55-byte key differs, which shows the 56th byte still counts.
    EXPECT_EQ(EncryptOne(all64, block), EncryptOne(first56, block));
    std::vector<uint8_t> first55(key, key + 55);
    EXPECT_NE(EncryptOne(first55, block), EncryptOne(first56, block));
}

TEST(Blowfish, BufferLengthMustBeWholeBlocks)
{
    uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CBlowfish cipher(key, sizeof key, kZeroVector);
    uint8_t buffer[16] = {};
    // Lengths 0, 7 and 12 all throw, so the buffer must be a nonzero multiple of the 8-byte block.
    // A length of 12 is one whole block plus a partial one.
    for (size_t length : {size_t{0}, size_t{7}, size_t{12}}) {
        try {
            cipher.Decrypt(buffer, length, Cbc);
            FAIL() << "length " << length << " was accepted";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Incorrect buffer length");
        }
    }
}
