#include "disk/BootSector.h"

#include <cstring>

namespace {

bool HasMark(const uint8_t* sector, unsigned offset, const char* mark)
{
    return std::memcmp(sector + offset, mark, 8) == 0;
}

} // namespace

FileSystemKind RecogniseBootSector(const uint8_t* sector512)
{
    if (HasMark(sector512, 0x03, "NTFS    "))
        return FileSystemKind::NTFS;
    if (HasMark(sector512, 0x52, "FAT32   "))
        return FileSystemKind::FAT32;
    if (HasMark(sector512, 0x36, "FAT16   "))
        return FileSystemKind::FAT16;
    if (HasMark(sector512, 0x36, "FAT12   ") || HasMark(sector512, 0x36, "FAT     "))
        return FileSystemKind::FAT12;
    return FileSystemKind::Unknown;
}
