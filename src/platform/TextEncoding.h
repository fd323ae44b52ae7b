#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Stands in for the system code-page conversions. Conversions between the core's wide texts (UTF-32 in
// wchar_t on Linux), UTF-8 files and the UTF-16LE that on-disk and enciphered formats define. Nothing is ever
// dropped: a malformed sequence or a code point that cannot be encoded becomes U+FFFD.
namespace ondrevo {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

std::vector<uint8_t> WideToUtf16LE(std::wstring_view text);
std::wstring Utf16LEToWide(const uint8_t* bytes, size_t length);

} // namespace ondrevo
