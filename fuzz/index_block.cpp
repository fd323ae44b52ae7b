// One NTFS index block ("INDX"): fixups and the entries of a folder listing.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    CLogicalDisk disk;
    disk.IndexRecordSize = 4096;
    CMFTEntry entry(&disk);
    std::vector<NtfsIndexEntry> entries;
    entry.ParseIndexBlock(block.data(), block.size(), entries);
    return 0;
}
