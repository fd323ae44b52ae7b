#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

// ZSoft PCX: 1, 2, 4 and 8 bits per pixel in one plane (EGA or trailing 256-colour palette),
// 1 bit in up to four planes, and 8 bits in three or four planes (true colour). RLE as stored.
// Reduced by whole factors to the hint as rows come (see DecodePicture).
bool DecodePcx(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture);
