// RAR 1.5-4.x archives: the file headers and the archive's extent.
#include "FuzzSupport.h"

#include "formats/archives/RarFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataReader reader;
    reader.OpenMemory(data, size);
    CRarFile rar;
    rar.Open(reader);
    reader.OpenMemory(data, size);
    CRarFile::GetArchiveSize(reader);
    return 0;
}
