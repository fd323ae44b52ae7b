#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Text in the ANSI code page of the formats (Windows-1252, a fixed table): names in cabinets and
// 8-bit texts of binary workbooks. Bytes the code page leaves undefined keep their value.
wchar_t AnsiCharToWide(uint8_t byte);
std::wstring AnsiToWide(const uint8_t* bytes, size_t length);
