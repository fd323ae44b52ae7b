/*
 * Decides which drives the disk lists offer: a FAT or NTFS file system, valid and non-empty.
 */
#include "ui/wizards/frame/SearchableDrive.h"

bool IsSearchableDrive(const LogicalDriveInfo& drive)
{
    switch (drive.FileSystem) {
    case FileSystemKind::FAT12:
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32:
    case FileSystemKind::NTFS:
        return drive.Valid && drive.Size != 0;
    default:
        return false;
    }
}
