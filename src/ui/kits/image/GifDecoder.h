#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

// Decodes the first frame of a GIF with giflib one row at a time, each row averaged into the picture
// reduced for decodeHint as it comes (see PictureReduction.h), so the full-size picture never
// exists. The picture is what Qt's GIF reader gives for the first frame: the logical screen, the
// frame placed on it, the area outside the frame the background colour (transparent when the frame
// has a transparent colour), a transparent colour as transparency (premultiplied), an index past the
// colour table transparent white. Interlaced frames are summed pass by pass. Data that ends within
// the frame gives the rows decoded so far; false when no row could be decoded or the screen is above
// the caps.
bool DecodeGifReduced(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture);
