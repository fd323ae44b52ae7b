#pragma once

#include <cstdint>

#include "disk/DiskSource.h"

// What an image file holds, judged by its size and its first sector: a volume (an NTFS, FAT32 or
// FAT16 boot sector) or a whole disk (a partition sector). A FAT12 volume, and anything else, is no
// disk image here. Only a regular file has a size to judge.
struct DiskImageCheck
{
    enum Result {
        Opened = 0,
        CouldNotOpen = -2,
        BadSize = -3,       // below 512 bytes or not whole sectors
        ShortRead = -4,     // sector 0 could not be read whole
        NotADiskImage = -6, // neither a FAT16/FAT32/NTFS boot sector nor a partition sector
        Unreadable = -7,    // no sector looked at could be read (ReadError says why)
    };
    Result Code = CouldNotOpen;
    bool IsWholeDisk = false;
    // Sector 0 holds only zeros (a disk whose table was wiped), or could not be read while other
    // sectors can (an image of a failing disk): the disk is searched without its partition table.
    bool BlankFirstSector = false;
    int ReadError = 0;                                   // the error number of a failed read of sector 0
    FileSystemKind FileSystem = FileSystemKind::Unknown; // the volume's, when !IsWholeDisk
    uint64_t Size = 0;
};

// Judges the file open on fd.
DiskImageCheck CheckDiskImage(int fd);
