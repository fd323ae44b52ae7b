#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

// PGX, the JPEG 2000 conformance format: one grey component, "PG ML|LM [+|-]depth width height",
// samples of 1 to 4 bytes (depth up to 32 bits), big or little endian, scaled to 8 bits.
// Reduced by whole factors to the hint as rows come (see DecodePicture).
bool DecodePgx(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture);
