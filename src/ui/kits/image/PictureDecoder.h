#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

#include "ui/kits/image/PictureFormat.h"

// Decodes a picture held in memory in the given format into a QImage. Qt's image readers serve the
// common formats (with the TIFF, TGA and WBMP plug-ins), OpenJPEG JPEG 2000, LibRaw camera raw, and
// the kit's own decoders PCX, Sun RAS and PGX. A declared size above the caps is refused before any
// pixel buffer exists. A picture larger than it is shown fitted into a box of decodeHint's size comes
// reduced by a whole factor, never below that: JPEG and JPEG 2000 scaled while decoding, the kit's
// own decoders averaging rows as they come, the rest reduced once decoded. An empty hint decodes at
// full size. False when nothing was decoded; tooLarge then tells a picture within the caps that could
// not be decoded within the preview's memory.
bool DecodePicture(const uint8_t* data, size_t size, PictureFormat format, QSize decodeHint, QImage& picture,
                   bool* tooLarge = nullptr);
