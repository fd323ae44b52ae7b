/*
 * Computes the SHA-1 digest of a byte buffer in one call. Sha1Digest feeds each whole 64-byte
 * block to CompressBlock, then builds the padded tail in a local buffer and compresses its one or
 * two blocks. The five state words are then written out big-endian as the 20-byte digest.
 */
#include "foundation/Sha1.h"

#include "foundation/ByteOrder.h"

#include <array>
#include <cstring>

using namespace ondrevo;

namespace {

uint32_t RotateLeft(uint32_t x, int n)
{
    // Called only with n of 1, 5 and 30, so neither shift is by 32.
    return (x << n) | (x >> (32 - n));
}

void CompressBlock(std::array<uint32_t, 5>& state, const uint8_t* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadU32BE(block + 4 * i);
    // The message schedule stretches the 16 input words to 80.
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f;
        uint32_t k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    // The block's result is added to the running state, wrapping modulo 2^32.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

void Sha1Digest(const void* bytes, size_t length, uint8_t digest[20])
{
    std::array<uint32_t, 5> state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* data = static_cast<const uint8_t*>(bytes);

    size_t whole = length - length % 64;
    for (size_t pos = 0; pos < whole; pos += 64)
        CompressBlock(state, data + pos);

    // The tail, the 0x80 marker and the 64-bit bit count fill one or two last blocks.
    uint8_t tail[128] = {};
    size_t rest = length - whole;
    if (rest > 0)
        std::memcpy(tail, data + whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte bit count need 9 bytes after the leftover data, so up to 55
    // leftover bytes fit one block and 56 to 63 need two. For length 3, 0x80 goes at byte 3 and
    // the count 24 fills the last 8 bytes of a single block.
    size_t tailLength = rest + 1 + 8 <= 64 ? 64 : 128;
    uint64_t bitCount = static_cast<uint64_t>(length) * 8;
    StoreU32BE(tail + tailLength - 8, static_cast<uint32_t>(bitCount >> 32));
    StoreU32BE(tail + tailLength - 4, static_cast<uint32_t>(bitCount));
    for (size_t pos = 0; pos < tailLength; pos += 64)
        CompressBlock(state, tail + pos);

    for (int i = 0; i < 5; ++i)
        StoreU32BE(digest + 4 * i, state[i]);
}
