// The bytes of one FAT folder through CFatFolderReader: long names, deleted entries, "." and "..".
// The first input byte chooses FAT32 or FAT16 and the root folder or another one.
#include "FuzzSupport.h"

#include "filesystems/FatFolderReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t selector = fuzzsupport::TakeSelector(data, size);
    CLogicalDisk disk;
    disk.RootLocation = 2;
    disk.ClusterCount = (selector & 4) ? 0xFFFFFF : 4000;
    const uint32_t firstCluster = (selector & 2) ? disk.RootLocation : 77;
    CFatFolderReader reader(size ? data : nullptr, static_cast<uint32_t>(size), firstCluster, &disk,
                            (selector & 1) != 0);
    std::vector<FatDirEntry> entries;
    reader.ReadEntries(entries);
    return 0;
}
