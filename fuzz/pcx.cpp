// PCX pictures: header, RLE scanlines, planes and palettes.
#include "ui/kits/image/PcxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    // Decoded for a preview pane of 320 x 240, as the preview decodes them: reduced while decoded.
    DecodePcx(data, size, QSize(320, 240), picture);
    return 0;
}
