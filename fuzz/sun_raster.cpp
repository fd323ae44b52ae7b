// Sun raster pictures: header, colour map, byte-encoded runs and padded rows.
#include "ui/kits/image/SunRasterDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    DecodeSunRaster(data, size, picture);
    return 0;
}
