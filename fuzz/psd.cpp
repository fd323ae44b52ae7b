// Photoshop documents: header, colour-mode data, resources, layer section and the composite image.
#include "FuzzSupport.h"

#include "formats/images/PsdImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPsdImage image;
    image.LoadFromMemory(data, size);
    return 0;
}
