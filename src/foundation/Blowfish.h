#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum BlowfishMode : int {
    Ecb = 0,
    Cbc = 1,
    Cfb = 2,
};

// Blowfish with 16 rounds; deciphers the program-information override file. Each 8-byte block is
// taken as two 32-bit big-endian halves, the cipher's published byte order.
class CBlowfish
{
public:
    // Throws std::invalid_argument("Incorrect key length") for an empty key; keys longer than
    // 56 bytes are cut to 56.
    CBlowfish(const uint8_t* key, size_t keyLength, const uint8_t initialVector[8]);

    void ResetChain();

    // Deciphers in place; throws std::invalid_argument("Incorrect buffer length") unless the
    // length is a non-zero multiple of 8.
    void Decrypt(uint8_t* buffer, size_t length, BlowfishMode mode);

    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

private:
    uint32_t Round(uint32_t x) const;

    std::array<uint32_t, 18> m_p;
    std::array<std::array<uint32_t, 256>, 4> m_s;
    std::array<uint8_t, 8> m_initialVector;
    std::array<uint8_t, 8> m_chain;
};
