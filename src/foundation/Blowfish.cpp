/*
 * Builds the Blowfish key schedule from a key and deciphers buffers in ECB, CBC or CFB mode. The
 * constructor fills m_p and m_s, which EncryptBlock and DecryptBlock only read afterwards. Decrypt
 * keeps m_chain between calls, so consecutive calls continue one chained stream until ResetChain
 * brings back the initial vector.
 */
#include "foundation/Blowfish.h"

#include "foundation/BlowfishTables.h"
#include "foundation/ByteOrder.h"

#include <algorithm>
#include <stdexcept>

using namespace ondrevo;

CBlowfish::CBlowfish(const uint8_t* key, size_t keyLength, const uint8_t initialVector[8])
{
    if (keyLength == 0)
        throw std::invalid_argument("Incorrect key length");
    keyLength = std::min<size_t>(keyLength, 56);

    std::copy(std::begin(kBlowfishInitialP), std::end(kBlowfishInitialP), m_p.begin());
    for (int box = 0; box < 4; ++box)
        std::copy(std::begin(kBlowfishInitialS[box]), std::end(kBlowfishInitialS[box]), m_s[box].begin());

    // The key is cycled byte by byte into 18 big-endian words XORed onto P, so a key shorter than
    // 72 bytes simply repeats.
    size_t keyPos = 0;
    for (uint32_t& p : m_p) {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            word = (word << 8) | key[keyPos];
            keyPos = (keyPos + 1) % keyLength;
        }
        p ^= word;
    }

    // From an all-zero block, each encryption's output replaces the next two words, first of P and
    // then of each S-box, 9 + 512 encryptions in all, each using the tables as updated so far.
    uint32_t left = 0;
    uint32_t right = 0;
    for (size_t i = 0; i < m_p.size(); i += 2) {
        EncryptBlock(left, right);
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (size_t i = 0; i < box.size(); i += 2) {
            EncryptBlock(left, right);
            box[i] = left;
            box[i + 1] = right;
        }
    }

    std::copy(initialVector, initialVector + 8, m_initialVector.begin());
    m_chain = m_initialVector;
}

void CBlowfish::ResetChain()
{
    m_chain = m_initialVector;
}

uint32_t CBlowfish::Round(uint32_t x) const
{
    // Four S-box lookups by the bytes of x, high byte first, joined by add, XOR and add modulo
    // 2^32.
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) + m_s[3][x & 0xFF];
}

void CBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= m_p[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= m_p[16];
    l ^= m_p[17];
    left = l;
    right = r;
}

void CBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    // The same network with P applied in reverse order, P[17] down to P[2], then P[1] and P[0].
    for (int i = 17; i > 1; --i) {
        l ^= m_p[i];
        r ^= Round(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= m_p[1];
    l ^= m_p[0];
    left = l;
    right = r;
}

void CBlowfish::Decrypt(uint8_t* buffer, size_t length, BlowfishMode mode)
{
    if (length == 0 || length % 8 != 0)
        throw std::invalid_argument("Incorrect buffer length");

    for (size_t pos = 0; pos < length; pos += 8) {
        uint8_t* block = buffer + pos;
        // The cipher block is kept before it is overwritten: it chains into the next block.
        std::array<uint8_t, 8> cipher;
        std::copy(block, block + 8, cipher.begin());

        // CFB enciphers the previous cipher block, or the initial vector, as the key stream, so it
        // never calls DecryptBlock.
        if (mode == Cfb) {
            uint32_t left = LoadU32BE(m_chain.data());
            uint32_t right = LoadU32BE(m_chain.data() + 4);
            EncryptBlock(left, right);
            std::array<uint8_t, 8> stream;
            StoreU32BE(stream.data(), left);
            StoreU32BE(stream.data() + 4, right);
            for (int i = 0; i < 8; ++i)
                block[i] = cipher[i] ^ stream[i];
            m_chain = cipher;
            continue;
        }

        uint32_t left = LoadU32BE(block);
        uint32_t right = LoadU32BE(block + 4);
        DecryptBlock(left, right);
        StoreU32BE(block, left);
        StoreU32BE(block + 4, right);
        // ECB stops after DecryptBlock and leaves m_chain as it is; CBC XORs the result with the
        // previous cipher block.
        if (mode == Cbc) {
            for (int i = 0; i < 8; ++i)
                block[i] ^= m_chain[i];
            m_chain = cipher;
        }
    }
}
