// GIF pictures decoded row by row with giflib: the screen, the first frame, its colour tables,
// transparency and interlacing.
#include "ui/kits/image/GifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    // Decoded for a preview pane of 320 x 240, as the preview decodes large ones: reduced while decoded.
    DecodeGifReduced(data, size, QSize(320, 240), picture);
    return 0;
}
