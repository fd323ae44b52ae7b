#pragma once

#include "disk/DiskImageCheck.h"
#include "disk/DiskSource.h"
#include "engine/SearchTypes.h"

#include <string>

// What an image file chosen on the disk page holds (see DiskImageCheck). The file is opened for
// reading only, so read-only evidence copies open too; anything but a regular file or a block
// device is refused unopened, as no disk image.
struct DiskImageProbe : DiskImageCheck
{
    DiskSource Logical;          // a LogicalDiskImage when !IsWholeDisk
    PhysicalDiskEntry WholeDisk; // a PhysicalDiskImage when IsWholeDisk
};

DiskImageProbe ProbeDiskImage(const std::wstring& path);
