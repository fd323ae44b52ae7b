// Content detection: signatures, the looks inside ZIP packages, compound files and TIFF makes.
#include "FuzzSupport.h"

#include "formats/FileTypes.h"
#include "formats/detect/DetectFileType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataReader reader;
    reader.OpenMemory(data, size);
    DetectFileType(reader);
    reader.OpenMemory(data, size);
    const FileType* type = nullptr;
    std::wstring extension;
    theFileTypes.DetectType(reader, &type, &extension);
    return 0;
}
