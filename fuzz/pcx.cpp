// PCX pictures: header, RLE scanlines, planes and palettes.
#include "ui/kits/image/PcxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    DecodePcx(data, size, picture);
    return 0;
}
