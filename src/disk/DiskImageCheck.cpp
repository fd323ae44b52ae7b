#include "disk/DiskImageCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "disk/BootSector.h"
#include "platform/DeviceFile.h"

namespace {

constexpr uint64_t kSector = 512;

// Where volumes usually begin, the middle and the end, as a disk is probed when it opens.
bool ReadsAnywhere(int fd, uint64_t size)
{
    const uint64_t sectors = size / kSector;
    const uint64_t probes[] = {63, 2048, sectors / 2, sectors - 1};
    std::array<uint8_t, kSector> sector{};
    for (const uint64_t probe : probes)
        if (probe > 0 && probe < sectors &&
            ondrevo::platform::ReadAt(fd, probe * kSector, sector.data(), kSector) == kSector)
            return true;
    return false;
}

} // namespace

DiskImageCheck CheckDiskImage(int fd)
{
    DiskImageCheck check;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return check;
    const uint64_t size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    if (size < kSector || size % kSector != 0) {
        check.Code = DiskImageCheck::BadSize;
        return check;
    }
    std::array<uint8_t, kSector> sector{};
    if (ondrevo::platform::ReadAt(fd, 0, sector.data(), kSector) != kSector) {
        check.ReadError = errno;
        if (check.ReadError == 0) {
            check.Code = DiskImageCheck::ShortRead;
            return check;
        }
        // A sector 0 that fails is no reason to refuse the image: as one that holds zeros, it costs
        // the partition table, and the volumes are found by the scan. An image none of whose
        // sectors read is no image to search.
        check.Code = ReadsAnywhere(fd, size) ? DiskImageCheck::NotADiskImage : DiskImageCheck::Unreadable;
        check.BlankFirstSector = check.Code == DiskImageCheck::NotADiskImage;
        check.Size = size;
        return check;
    }
    check.Size = size;
    check.BlankFirstSector =
        std::all_of(sector.begin(), sector.end(), [](uint8_t byte) { return byte == 0; });
    const FileSystemKind fileSystem = RecogniseBootSector(sector.data());
    if (fileSystem == FileSystemKind::NTFS || fileSystem == FileSystemKind::FAT32 ||
        fileSystem == FileSystemKind::FAT16) {
        check.Code = DiskImageCheck::Opened;
        check.FileSystem = fileSystem;
        return check;
    }
    // A partition sector ends with the signature and is no volume's own boot sector; a FAT12
    // volume carries the signature too, but is neither.
    if (fileSystem != FileSystemKind::Unknown || sector[510] != 0x55 || sector[511] != 0xAA) {
        check.Code = DiskImageCheck::NotADiskImage;
        return check;
    }
    check.Code = DiskImageCheck::Opened;
    check.IsWholeDisk = true;
    return check;
}
