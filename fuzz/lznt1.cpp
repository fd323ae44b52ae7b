/*
 * Decompresses the whole input as LZNT1 into a zeroed 64 KiB output buffer.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filesystems/Lznt1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> unit(65536);
    DecompressLZNT1(unit.data(), unit.size(), data, size);
    return 0;
}
