/*
 * Maps a FileSystemKind to its name by indexing a table in enum order, and falls back to "Unknown"
 * for values outside it.
 */
#include "disk/DiskSource.h"

#include <iterator>

const char* FileSystemKindName(FileSystemKind kind)
{
    static const char* const names[] = {"Unknown", "FAT12", "FAT16", "FAT32", "NTFS", "CDFS"};
    const auto index = static_cast<int32_t>(kind);
    if (index < 0 || index >= static_cast<int32_t>(std::size(names)))
        return names[0];
    return names[index];
}
