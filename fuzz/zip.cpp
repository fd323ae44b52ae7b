// ZIP archives: the member list from the local headers and the archive's extent from all records.
#include "FuzzSupport.h"

#include "formats/archives/ZipFile.h"
#include "formats/archives/ZipNamesMemo.h"

#include <cstdlib>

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
    // The names' marks through a memo are those of the walk on its own, from a later start first.
    CZipNamesMemo memo;
    for (const size_t start : {size / 2, size / 3, size_t{0}}) {
        reader.OpenMemory(data, size);
        reader.SetView(start, static_cast<uint32_t>(size - start), size);
        const uint8_t remembered = CZipFile::GetNameMarks(reader, &memo);
        if (remembered != CZipFile::GetNameMarks(reader))
            std::abort();
    }
    return 0;
}
