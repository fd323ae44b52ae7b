#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Text in the OEM code page of the formats (CP437, a fixed table): names in RAR archives without a
// Unicode name. Bytes below 0x80 are ASCII.
std::wstring OemToWide(const uint8_t* bytes, size_t length);
