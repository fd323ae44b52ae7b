// PGX pictures: the text header and the samples it describes.
#include "ui/kits/image/PgxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QImage picture;
    DecodePgx(data, size, picture);
    return 0;
}
