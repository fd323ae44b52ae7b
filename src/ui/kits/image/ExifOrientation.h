#pragma once

#include <cstddef>
#include <cstdint>

// Reads the Orientation (tag 0x0112) of IFD0 in a JPEG's EXIF segment (APP1 "Exif\0\0").
// False when the data holds no EXIF segment. When EXIF has no Orientation, orientation is 0
// (which turns nothing).
bool ReadExifOrientation(const uint8_t* data, size_t size, int& orientation);
