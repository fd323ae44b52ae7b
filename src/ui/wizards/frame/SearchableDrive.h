#pragma once

#include "disk/LogicalDriveList.h"

// A drive the disk lists offer: valid, FAT12/16/32 or NTFS, and not empty.
bool IsSearchableDrive(const LogicalDriveInfo& drive);
