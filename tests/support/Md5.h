/*
 * Computes MD5 in a single pass. Update gathers bytes into a 64-byte block and runs Transform each
 * time one fills. HexDigest then pads through Update and prints the four state words. Md5Hex makes
 * one object, feeds it a buffer and returns the hex text.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace ondrevo::test {

// MD5 of a byte block as lower-case hex, for comparing read-back data with fixture manifests.
class Md5
{
public:
    void Update(const uint8_t* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            // m_length counts every byte ever fed, so its value mod 64 is the next free slot in
            // the block.
            m_block[m_length++ % 64] = data[i];
            if (m_length % 64 == 0)
                Transform();
        }
    }

    std::string HexDigest()
    {
        // The message length is taken before padding, because the padding bytes below also raise
        // m_length.
        uint64_t bits = m_length * 8;
        uint8_t pad = 0x80;
        // The padding runs through Update, so the object holds a finished digest afterward; Md5Hex
        // uses a fresh one per call.
        Update(&pad, 1);
        pad = 0;
        // Zero bytes are added until 8 bytes remain in the block. For a 3-byte input: 0x80 makes 4
        // bytes, 52 zeros make 56, and the 8 length bytes (24, little-endian) make 64 and run
        // Transform once.
        while (m_length % 64 != 56)
            Update(&pad, 1);
        for (int i = 0; i < 8; ++i) {
            uint8_t b = static_cast<uint8_t>(bits >> (8 * i));
            Update(&b, 1);
        }
        std::string hex;
        // Each state word prints low byte first, giving the usual little-endian digest order.
        for (uint32_t word : m_state)
            for (int i = 0; i < 4; ++i) {
                char text[3];
                std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xFF));
                hex += text;
            }
        return hex;
    }

private:
    void Transform()
    {
        static const uint32_t k[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t w[16];
        // The block is read as sixteen little-endian 32-bit words.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(m_block[i * 4]) | (static_cast<uint32_t>(m_block[i * 4 + 1]) << 8) |
                   (static_cast<uint32_t>(m_block[i * 4 + 2]) << 16) |
                   (static_cast<uint32_t>(m_block[i * 4 + 3]) << 24);
        uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            // There are four groups of 16 rounds, each with its own mixing function and word
            // order. For example, i = 17 uses word (5·17+1) mod 16 = 6.
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            uint32_t rotated = a + f + k[i] + w[g];
            a = d;
            d = c;
            c = b;
            // Every r[i] lies between 4 and 23, so neither shift here reaches 32.
            b += (rotated << r[i]) | (rotated >> (32 - r[i]));
        }
        // The block's result is added onto the running state, not stored in its place.
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
    }

    uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint8_t m_block[64] = {};
    uint64_t m_length = 0;
};

inline std::string Md5Hex(const void* data, size_t size)
{
    Md5 md5;
    md5.Update(static_cast<const uint8_t*>(data), size);
    return md5.HexDigest();
}

} // namespace ondrevo::test
