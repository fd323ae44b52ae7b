#pragma once

#include <cstdint>

namespace ondrevo {

// One byte of the OEM code page (CP437, a fixed table) as a character: the code page of FAT short
// names. Bytes below 0x80 are ASCII.
wchar_t OemCharToWide(uint8_t byte);

} // namespace ondrevo
