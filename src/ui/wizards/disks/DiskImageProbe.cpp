#include "ui/wizards/disks/DiskImageProbe.h"

#include "disk/DiskImageCheck.h"
#include "platform/DeviceFile.h"
#include "platform/TextEncoding.h"

#include <cerrno>

DiskImageProbe ProbeDiskImage(const std::wstring& path)
{
    DiskImageProbe probe;
    const ondrevo::platform::CUniqueFd file =
        ondrevo::platform::OpenSourceReadOnly(ondrevo::WideToUtf8(path));
    if (!file.IsValid()) {
        // A folder, a FIFO or a character device has no size to be an image of.
        probe.Code = errno == ENOTBLK ? DiskImageProbe::BadSize : DiskImageProbe::CouldNotOpen;
        return probe;
    }
    static_cast<DiskImageCheck&>(probe) = CheckDiskImage(file.Get());
    if (probe.Code != DiskImageProbe::Opened) {
        return probe;
    }
    if (probe.IsWholeDisk) {
        probe.WholeDisk.Kind = DiskSourceKind::PhysicalDiskImage;
        probe.WholeDisk.Size = probe.Size;
        probe.WholeDisk.ImagePath = path;
    } else {
        probe.Logical.Kind = DiskSourceKind::LogicalDiskImage;
        probe.Logical.FileSystem = probe.FileSystem;
        probe.Logical.Size = probe.Size;
        probe.Logical.ImagePath = path;
    }
    return probe;
}
