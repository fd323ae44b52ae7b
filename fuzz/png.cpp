// PNG pictures decoded row by row with libpng: colour types, depths, palettes, tRNS, interlacing.
#include "ui/kits/image/PngDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    // Decoded for a preview pane of 320 x 240, as the preview decodes large ones: reduced while decoded.
    DecodePngReduced(data, size, QSize(320, 240), picture);
    return 0;
}
