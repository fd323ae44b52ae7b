// ZIP archives: the member list from the local headers and the archive's extent from all records.
#include "FuzzSupport.h"

#include "formats/archives/ZipFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataReader reader;
    reader.OpenMemory(data, size);
    CZipFile zip;
    zip.Open(reader);
    for (int i = 0; i < zip.GetEntryCount(); ++i)
        zip.GetEntry(i);
    reader.OpenMemory(data, size);
    CZipFile::GetArchiveSize(reader);
    return 0;
}
