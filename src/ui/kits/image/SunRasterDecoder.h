#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

// Sun raster: depths 1, 8, 24 and 32, the old, standard, byte-encoded (RLE) and RGB types, with or
// without an RGB colour map.
// Reduced by whole factors to the hint as rows come (see DecodePicture).
bool DecodeSunRaster(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture);
