#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrevo::test {

// Enciphers plain bytes (a multiple of 8) as an override file: Blowfish in CBC mode with a zero
// initial vector, keyed by the SHA-1 digest of the passphrase's UTF-16LE bytes.
std::vector<uint8_t> EncipherInfoFile(std::vector<uint8_t> plain, const std::wstring& passphrase);

// An override file holding the XML after the 24-byte marker block, padded with blanks.
std::vector<uint8_t> EncodeInfoFile(const std::string& xml, const std::wstring& passphrase,
                                    const std::string& marker);

} // namespace ondrevo::test
