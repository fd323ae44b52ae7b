// Recycle-bin index files: INFO/INFO2 of the older bins and $I files of the newer ones (every
// layout). The first input byte chooses the reader.
#include "FuzzSupport.h"

#include "engine/RecycleBinIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t selector = fuzzsupport::TakeSelector(data, size);
    CDataReader reader;
    reader.OpenMemory(data, size);
    if (selector & 1) {
        if (IFileRecord::IsPlausibleSize(size)) {
            IFileRecord record;
            record.Parse(reader, size);
        }
    } else {
        Info2File file;
        file.Parse(reader);
    }
    return 0;
}
