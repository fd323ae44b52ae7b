#pragma once

#include "disk/DiskSource.h"
#include "engine/SearchTypes.h"

#include <string>

// What an image file chosen on the disk page holds, judged by its size and its first sector. The
// file is opened for reading only, so read-only evidence copies open too.
struct DiskImageProbe
{
    enum Result {
        Opened = 0,
        CouldNotOpen = -2,
        BadSize = -3,       // below 512 bytes or not whole sectors
        ShortRead = -4,     // sector 0 could not be read whole
        NotADiskImage = -6, // neither a FAT16/FAT32/NTFS boot sector nor a partition sector
    };
    Result Code = CouldNotOpen;
    bool Physical = false;
    DiskSource Logical;          // a LogicalDiskImage when !Physical
    PhysicalDiskEntry WholeDisk; // a PhysicalDiskImage when Physical
};

DiskImageProbe ProbeDiskImage(const std::wstring& path);
