#include "ui/wizards/disks/DiskImageProbe.h"

#include "disk/BootSector.h"
#include "platform/TextEncoding.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace {
constexpr uint64_t kSector = 512;

bool HasPartitionSignature(const std::array<uint8_t, kSector>& sector)
{
    return sector[510] == 0x55 && sector[511] == 0xAA;
}
} // namespace

DiskImageProbe ProbeDiskImage(const std::wstring& path)
{
    DiskImageProbe probe;
    const ondrevo::platform::CUniqueFd file(
        ::open(ondrevo::WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat info
    {
    };
    if (!file.IsValid() || ::fstat(file.Get(), &info) != 0) {
        return probe;
    }
    const uint64_t size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    if (size < kSector || size % kSector != 0) {
        probe.Code = DiskImageProbe::BadSize;
        return probe;
    }
    std::array<uint8_t, kSector> sector{};
    if (::pread(file.Get(), sector.data(), kSector, 0) != static_cast<ssize_t>(kSector)) {
        probe.Code = DiskImageProbe::ShortRead;
        return probe;
    }
    const FileSystemKind fileSystem = RecogniseBootSector(sector.data());
    if (fileSystem == FileSystemKind::NTFS || fileSystem == FileSystemKind::FAT32 ||
        fileSystem == FileSystemKind::FAT16) {
        probe.Code = DiskImageProbe::Opened;
        probe.Logical.Kind = DiskSourceKind::LogicalDiskImage;
        probe.Logical.FileSystem = fileSystem;
        probe.Logical.Size = size;
        probe.Logical.ImagePath = path;
        return probe;
    }
    // A partition sector ends with the signature and is no volume's own boot sector; a FAT12
    // volume carries the signature too, but is neither.
    if (fileSystem != FileSystemKind::Unknown || !HasPartitionSignature(sector)) {
        probe.Code = DiskImageProbe::NotADiskImage;
        return probe;
    }
    probe.Code = DiskImageProbe::Opened;
    probe.Physical = true;
    probe.WholeDisk.Kind = DiskSourceKind::PhysicalDiskImage;
    probe.WholeDisk.Size = size;
    probe.WholeDisk.ImagePath = path;
    return probe;
}
