/*
 * Enciphers an override file's bytes in place with Blowfish in chained (CBC) mode and returns
 * them. EncodeInfoFile builds the plain bytes as the marker followed by the XML, padded with
 * blanks, and hands them to EncipherInfoFile.
 */
#include "support/InfoFileEncoder.h"

#include "foundation/Blowfish.h"
#include "foundation/ByteOrder.h"
#include "foundation/Sha1.h"
#include "platform/TextEncoding.h"

namespace ondrevo::test {

std::vector<uint8_t> EncipherInfoFile(std::vector<uint8_t> plain, const std::wstring& passphrase)
{
    std::vector<uint8_t> keyText = WideToUtf16LE(passphrase);
    uint8_t key[20];
    // The 20-byte SHA-1 digest of the passphrase's UTF-16LE bytes is the Blowfish key.
    Sha1Digest(keyText.data(), keyText.size(), key);
    const uint8_t zeroVector[8] = {};
    CBlowfish cipher(key, sizeof key, zeroVector);

    // The chain value starts at zero, so the first block is enciphered as it stands.
    uint8_t previous[8] = {};
    // Only whole 8-byte blocks are enciphered; any trailing bytes pass through unchanged.
    for (size_t pos = 0; pos + 8 <= plain.size(); pos += 8) {
        uint8_t* block = plain.data() + pos;
        for (int i = 0; i < 8; ++i)
            block[i] ^= previous[i];
        // Each block is read and written as two big-endian 32-bit halves.
        uint32_t left = LoadU32BE(block);
        uint32_t right = LoadU32BE(block + 4);
        cipher.EncryptBlock(left, right);
        StoreU32BE(block, left);
        StoreU32BE(block + 4, right);
        std::copy(block, block + 8, previous);
    }
    return plain;
}

std::vector<uint8_t> EncodeInfoFile(const std::string& xml, const std::wstring& passphrase,
                                    const std::string& marker)
{
    std::vector<uint8_t> plain(marker.begin(), marker.end());
    plain.insert(plain.end(), xml.begin(), xml.end());
    // For example, an 8-byte marker and 30 bytes of XML make 38 bytes, so 2 blanks bring it to 40.
    while (plain.size() % 8 != 0)
        plain.push_back(' ');
    return EncipherInfoFile(std::move(plain), passphrase);
}

} // namespace ondrevo::test
