// Sun raster pictures: header, colour map, byte-encoded runs and padded rows.
#include "ui/kits/image/SunRasterDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    // Decoded for a preview pane of 320 x 240, as the preview decodes them: reduced while decoded.
    DecodeSunRaster(data, size, QSize(320, 240), picture);
    return 0;
}
