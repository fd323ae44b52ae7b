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
    // A sector 0 of zeros is a disk whose partition sector was wiped, or an image of a failing disk
    // that could not read it: searched as a whole disk, its volumes are found by the scan.
    if (probe.Code == DiskImageProbe::NotADiskImage && probe.BlankFirstSector) {
        probe.Code = DiskImageProbe::Opened;
        probe.IsWholeDisk = true;
    }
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
