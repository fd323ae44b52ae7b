#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

#include "ui/kits/image/PictureFormat.h"

// Decodes a picture held in memory in the given format into a QImage. Qt's image readers serve the
// common formats (with the TIFF, TGA and WBMP plug-ins), OpenJPEG JPEG 2000, LibRaw camera raw, and
// the kit's own decoders PCX, Sun RAS and PGX. A declared size above the caps is refused before any
// pixel buffer exists. A JPEG larger than decodeHint in both directions is decoded scaled by a power
// of two, never below the hint; an empty hint decodes at full size. False when nothing was decoded.
bool DecodePicture(const uint8_t* data, size_t size, PictureFormat format, QSize decodeHint, QImage& picture);
