#pragma once

#include <cstdint>

#include "disk/DiskSource.h"

// The file system a volume's first sector announces, first match wins: "NTFS    " at 3, "FAT32   "
// at 0x52, "FAT16   " at 0x36, "FAT12   " or "FAT     " at 0x36; Unknown otherwise.
FileSystemKind RecogniseBootSector(const uint8_t* sector512);
