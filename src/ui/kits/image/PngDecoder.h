#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

// Decodes a PNG with libpng one row at a time, each row averaged into the picture reduced for
// decodeHint as it comes (see PictureReduction.h), so the full-size picture never exists: the
// colours Qt's PNG reader gives (palette, grey, 16-bit scaled to 8, tRNS as transparency, no gamma
// applied), premultiplied when the picture has transparency. Interlaced (Adam7) pictures are summed
// pass by pass. False for a size above the caps or data libpng refuses, as Qt's reader does.
bool DecodePngReduced(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture);
