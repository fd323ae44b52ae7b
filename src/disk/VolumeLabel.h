#pragma once

#include <cstdint>
#include <string>

// The label a FAT or NTFS volume gives itself, read from the volume's own structures: for FAT the
// root folder's volume-label entry, or the boot sector's label when the root holds none; for NTFS
// the name in $Volume (MFT record 3). fd reads the volume from byte 0; boot is its first sector.
// Empty when the volume has no label or the structures that hold it cannot be read.
std::wstring ReadVolumeLabel(int fd, const uint8_t* boot);
