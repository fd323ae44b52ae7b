#pragma once

#include <cstdint>
#include <string>

// How a source is reached: by drive letter, as a partition of a disk or disk image, or whole.
enum class DiskSourceKind : int32_t {
    LogicalDisk = 0,
    PartitionOnPhysicalDisk = 1,
    LogicalDiskImage = 2,
    PartitionInPhysicalDiskImage = 3,
    PhysicalDisk = 4,
    PhysicalDiskImage = 5,
};

// The file system recognised on a volume. Inside a FoundItem it only says how the item's times are
// stored: NTFS means FILETIME values, anything else DOS date and time words.
enum class FileSystemKind : int32_t {
    Unknown = 0,
    FAT12 = 1,
    FAT16 = 2,
    FAT32 = 3,
    NTFS = 4,
    CDFS = 5,
};

// "Unknown", "FAT12", "FAT16", "FAT32", "NTFS" or "CDFS"; "Unknown" for a value outside the kinds.
const char* FileSystemKindName(FileSystemKind kind);

// What to open. Every producer sets the kind and the fields that kind uses:
//   LogicalDisk                   drive letter
//   PartitionOnPhysicalDisk       disk number, start sector, size
//   LogicalDiskImage              image path (the size comes from the file)
//   PartitionInPhysicalDiskImage  image path, start sector, size
//   PhysicalDisk                  disk number, start sector (added to every read), size
//   PhysicalDiskImage             image path, size
struct DiskSource
{
    DiskSourceKind Kind = DiskSourceKind::LogicalDisk;
    char DriveLetter = 0;
    int32_t DiskNumber = 0;
    uint64_t StartSector = 0; // in 512-byte sectors of the disk or image
    FileSystemKind FileSystem = FileSystemKind::Unknown;
    uint64_t Size = 0; // bytes
    std::wstring ImagePath;
};
