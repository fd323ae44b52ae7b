// Rich text as the text preview reads it: groups, control words, code-page and Unicode escapes.
#include "ui/main/preview/rtf/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadRtf(data, size);
    return 0;
}
