// PGX pictures: the text header and the samples it describes.
#include "ui/kits/image/PgxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    // Decoded for a preview pane of 320 x 240, as the preview decodes them: reduced while decoded.
    DecodePgx(data, size, QSize(320, 240), picture);
    return 0;
}
