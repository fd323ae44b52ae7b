// Microsoft cabinets: header and file table.
#include "FuzzSupport.h"

#include "formats/archives/CabFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDataReader reader;
    reader.OpenMemory(data, size);
    CCabFile cab;
    cab.Open(reader);
    return 0;
}
