// Camera-raw files: the preview locators of TIFF-based raws (RAF and MRW wrappers, makers' notes),
// Canon CRW and Sigma X3F, and their extents.
#include "FuzzSupport.h"

#include "formats/images/CrwParser.h"
#include "formats/images/TiffParser.h"
#include "formats/images/X3fParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A preview locator may mend the copy in memory (an Epson preview's missing first byte).
    std::vector<uint8_t> copy(data, data + size);
    CDataReader reader;
    uint32_t offset = 0, length = 0, orientation = 0;
    {
        reader.OpenMemory(copy.data(), copy.size());
        CTiffParser tiff;
        tiff.Parse(reader);
        tiff.GetMake();
        tiff.GetPreview(offset, length, orientation);
        tiff.GetFileSize();
    }
    {
        reader.OpenMemory(copy.data(), copy.size());
        CCrwParser crw;
        crw.Parse(reader);
        crw.GetPreview(offset, length, orientation);
    }
    {
        reader.OpenMemory(copy.data(), copy.size());
        CX3fParser x3f;
        x3f.Parse(reader);
        x3f.GetPreview(offset, length);
        x3f.GetDirectoryEnd();
    }
    reader.OpenMemory(data, size);
    GetRawFileSize(reader);
    reader.OpenMemory(data, size);
    GetX3fFileSize(reader);
    return 0;
}
