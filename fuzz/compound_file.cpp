// Compound files: header, DIFAT, FAT, mini FAT, mini stream, directory, every stream, and the
// file's extent.
#include "FuzzSupport.h"

#include "formats/office/CompoundFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataReader reader;
    reader.OpenMemory(data, size);
    {
        CCompoundFile file;
        file.Attach(reader);
        if (file.Parse() == 0) {
            std::vector<uint8_t> buffer(0x10000);
            for (int i = 0; i < file.GetEntryCount(); ++i)
                if (const CompoundDirEntry* entry = file.GetEntry(i))
                    file.ReadStream(
                        *entry, buffer.data(),
                        std::min<uint32_t>(entry->StreamSize, static_cast<uint32_t>(buffer.size())));
        }
    }
    reader.OpenMemory(data, size);
    GetCompoundFileSize(reader);
    return 0;
}
