/*
 * Builds what the disk pages show about drive letters and drive-map entries. GetLogicalDiskList
 * walks the volume map, and for each letter QueryVolume opens the volume read-only, finds its boot
 * sector and fills in label, file system and size. It marks the record not valid where a step
 * fails. GetUnusableDriveMapEntries checks each letter and whole-disk entry of a drive map against
 * what the list and the disk search can use, and adds the entries that do not parse.
 * GetDiskSourceDisplayName turns any source into a name in the current language.
 */
#include "disk/LogicalDriveList.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <optional>

#include "disk/BootSector.h"
#include "disk/DiskImageCheck.h"
#include "disk/VolumeLabel.h"
#include "foundation/ByteOrder.h"
#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/TextEncoding.h"
#include "platform/VolumeMap.h"

namespace {

// Labels are cut to this many characters, whether they come from the boot sector or from the map.
constexpr size_t kMaxLabel = 255;
constexpr size_t kMaxDisplayName = 32767; // a buffer of 32768 with its terminator

// The name Windows gives the file system of a volume.
const char* WindowsFileSystemName(FileSystemKind kind)
{
    // FAT12 and FAT16 both come out as "FAT", so KindFromName tells them apart again only by drive
    // type and letter, not by what the boot sector said.
    switch (kind) {
    case FileSystemKind::FAT12:
    case FileSystemKind::FAT16:
        return "FAT";
    case FileSystemKind::FAT32:
        return "FAT32";
    case FileSystemKind::NTFS:
        return "NTFS";
    default:
        return "";
    }
}

FileSystemKind KindFromName(const std::string& name, char letter, uint32_t driveType)
{
    using namespace ondrevo::platform;
    // A removable drive A or B is taken as FAT12, and any other removable or fixed drive as FAT16.
    // A FAT12 volume recognised on fixed drive C therefore comes back as FAT16, and "FAT" on any
    // other drive type gives Unknown.
    if (name == "FAT") {
        if (driveType == DriveRemovable)
            return letter == 'A' || letter == 'B' ? FileSystemKind::FAT12 : FileSystemKind::FAT16;
        return driveType == DriveFixed ? FileSystemKind::FAT16 : FileSystemKind::Unknown;
    }
    if (name == "FAT16")
        return FileSystemKind::FAT16;
    if (name == "FAT32")
        return FileSystemKind::FAT32;
    if (name == "NTFS")
        return FileSystemKind::NTFS;
    // An empty name, from a boot sector WindowsFileSystemName has no name for, is CDFS only on a
    // CD-ROM drive.
    return driveType == DriveCdRom ? FileSystemKind::CDFS : FileSystemKind::Unknown;
}

// The sector the volume is read by: sector 0, or the copy of its boot sector that FAT32 and NTFS keep
// (as CLogicalDisk takes it).
VolumeBootSector ReadVolumeBootSector(int fd, uint64_t size)
{
    constexpr uint64_t kSector = 512;
    // The volume's size in 512-byte sectors is passed twice. The reader counts a sector only when
    // all 512 bytes arrive, so a short read at the end is a failure.
    return FindVolumeBootSector(
        kSector, size / kSector, size / kSector, [fd](uint64_t sector, uint8_t* buffer) {
            return ondrevo::platform::ReadAt(fd, sector * kSector, buffer, kSector) == kSector;
        });
}

void QueryVolume(const ondrevo::platform::VolumeInfo& volume, LogicalDriveInfo& drive)
{
    const bool debug = theLog.IsDebugMode();
    const ondrevo::platform::CUniqueFd handle = ondrevo::platform::OpenSourceReadOnly(volume.DevicePath);
    const VolumeBootSector found =
        handle.IsValid() ? ReadVolumeBootSector(handle.Get(), volume.Size) : VolumeBootSector{};
    // The volume is given up only when neither sector 0 nor another place holding its boot sector
    // could be read. Valid is set by the caller and is only ever cleared here.
    if (!handle.IsValid() || (!found.FirstSectorRead && found.Place == 0)) {
        if (debug)
            theLog.Printf("GVI failed. GLE = 0x%x", errno);
        drive.Valid = false;
        return;
    }
    const uint8_t* boot = found.Sector.data();
    const FileSystemKind recognised = RecogniseBootSector(boot);
    // The label as the volume states it; what udev publishes stands in for a file system not read here.
    drive.VolumeLabel = ReadVolumeLabel(handle.Get(), boot);
    if (drive.VolumeLabel.empty())
        drive.VolumeLabel = ondrevo::Utf8ToWide(volume.Label);
    if (drive.VolumeLabel.size() > kMaxLabel)
        drive.VolumeLabel.resize(kMaxLabel);
    const std::string name = WindowsFileSystemName(recognised);
    if (debug)
        theLog.Printf("fs_type = \"%s\"", name.c_str());

    std::error_code error;
    if (!std::filesystem::exists(volume.DevicePath, error)) {
        if (debug)
            theLog.Printf("GVNFVMP failed. GLE = 0x%x", error.value());
        drive.Valid = false;
        return;
    }
    if (debug)
        theLog.Printf("vn = \"%s\"", volume.DevicePath.c_str());
    // The kind is set before the size check, so a volume of size 0 keeps its file system while it
    // is marked not valid.
    drive.FileSystem = KindFromName(name, drive.DriveLetter, drive.DriveType);
    if (volume.Size == 0) {
        if (debug)
            theLog.Printf("GFSE failed. GLE = 0x%x", ENOMEDIUM);
        drive.Valid = false;
        return;
    }
    drive.Size = volume.Size;
    if (debug)
        theLog.Printf("size = %lld", static_cast<long long>(drive.Size));
}

using UnusableReason = UnusableDriveMapEntry::Reason;

// Reads errno, so it must be called straight after the failed open, before anything else can
// change it. ENOTBLK becomes NotAFileOrDisk and every other error becomes CouldNotOpen.
UnusableReason OpenProblem()
{
    return errno == ENOTBLK ? UnusableReason::NotAFileOrDisk : UnusableReason::CouldNotOpen;
}

// Why the file a letter maps to is no volume the list offers, if it is none.
std::optional<UnusableReason> VolumeImageProblem(const std::string& path)
{
    const ondrevo::platform::CUniqueFd handle = ondrevo::platform::OpenSourceReadOnly(path);
    if (!handle.IsValid())
        return OpenProblem();
    ondrevo::platform::SourceGeometry geometry;
    if (!ondrevo::platform::QuerySourceGeometry(handle.Get(), geometry))
        return UnusableReason::CouldNotOpen;
    const VolumeBootSector found = ReadVolumeBootSector(handle.Get(), geometry.Size);
    if (!found.FirstSectorRead && found.Place == 0)
        return UnusableReason::NotADiskImage;
    const uint8_t* boot = found.Sector.data();
    // Any boot sector RecogniseBootSector knows makes the file usable. Otherwise the 0x55, 0xAA
    // signature at bytes 510 and 511 marks a partition sector, which means a whole disk was mapped
    // to a letter.
    if (RecogniseBootSector(boot) != FileSystemKind::Unknown)
        return std::nullopt;
    // A partition sector: a disk image, given a letter where a disk number was meant.
    return boot[510] == 0x55 && boot[511] == 0xAA ? UnusableReason::WholeDisk : UnusableReason::NotADiskImage;
}

std::wstring ImageFileName(const std::wstring& path)
{
    // Only '/' splits the path: "/images/disk1.img" gives "disk1.img", and a path with no slash is
    // returned whole.
    const size_t slash = path.find_last_of(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

int GetLogicalDiskList(std::vector<LogicalDriveInfo>& drives)
{
    const bool debug = theLog.IsDebugMode();
    if (debug) {
        theLog.Printf("In GLDL");
        theLog.Indent();
    }
    const auto volumes = ondrevo::platform::TheVolumeMap().Volumes();
    // The mask only feeds the debug log: letter C sets bit 2, so C and D alone give 0xc.
    uint32_t mask = 0;
    for (const auto& volume : volumes)
        mask |= 1u << (volume.Letter - 'A');
    if (debug)
        theLog.Printf("drv_mask = 0x%x", mask);
    std::vector<LogicalDriveInfo> list;
    for (const auto& volume : volumes) {
        if (debug)
            theLog.Printf("%c: drive_type = 0x%x", volume.Letter, volume.DriveType);
        LogicalDriveInfo drive;
        // Each record starts valid and QueryVolume may clear that. The record is listed either
        // way, so the pages can skip it.
        drive.Valid = true;
        drive.DriveType = volume.DriveType;
        drive.DriveLetter = volume.Letter;
        QueryVolume(volume, drive);
        // drives is only assigned once every record is stored, so on bad_alloc it keeps what the
        // caller passed. The log indent is undone before returning.
        try {
            list.push_back(std::move(drive));
        } catch (const std::bad_alloc&) {
            if (debug)
                theLog.Unindent();
            return -1;
        }
    }
    drives = std::move(list);
    if (debug) {
        theLog.Unindent();
        theLog.Printf("Out GLDL");
    }
    return 0;
}

std::optional<UnusableDriveMapEntry::Reason> WholeDiskEntryProblem(const std::string& path, int* readError)
{
    const ondrevo::platform::CUniqueFd handle = ondrevo::platform::OpenSourceReadOnly(path);
    if (!handle.IsValid())
        return OpenProblem();
    ondrevo::platform::SourceGeometry geometry;
    if (!ondrevo::platform::QuerySourceGeometry(handle.Get(), geometry))
        return UnusableReason::CouldNotOpen;
    // A block device is accepted unless it reports size 0; only a regular file goes through the
    // disk-image check.
    if (geometry.IsBlockDevice)
        return geometry.Size == 0 ? std::optional(UnusableReason::NotADiskImage) : std::nullopt;
    // A disk whose partition sector was wiped is still searched: its volumes are found by the scan.
    const DiskImageCheck check = CheckDiskImage(handle.Get());
    if (check.Code == DiskImageCheck::Unreadable) {
        if (readError != nullptr)
            *readError = check.ReadError;
        return UnusableReason::Unreadable;
    }
    // Besides an opened image, the only accepted result is a file judged no disk image whose first
    // sector is blank. Any other result is NotADiskImage.
    if (check.Code != DiskImageCheck::Opened &&
        !(check.Code == DiskImageCheck::NotADiskImage && check.BlankFirstSector))
        return UnusableReason::NotADiskImage;
    return std::nullopt;
}

std::vector<UnusableDriveMapEntry> GetUnusableDriveMapEntries()
{
    auto& map = ondrevo::platform::TheVolumeMap();
    std::vector<UnusableDriveMapEntry> unusable;
    // Without a drive map the machine's own devices are listed, and there is nothing to check.
    if (!map.IsDriveMap())
        return unusable;
    // Letters come first as "C=path", then disks as "#N=path" with the read's error number, then
    // unparsed entries as written.
    for (const auto& volume : map.Volumes())
        if (const auto why = VolumeImageProblem(volume.DevicePath))
            unusable.push_back({std::string(1, volume.Letter) + "=" + volume.DevicePath, *why});
    for (const auto& drive : map.PhysicalDrives()) {
        int error = 0;
        if (const auto why = WholeDiskEntryProblem(drive.DevicePath, &error))
            unusable.push_back({"#" + std::to_string(drive.Number) + "=" + drive.DevicePath, *why, error});
    }
    for (const std::string& entry : map.UnparsedEntries())
        unusable.push_back({entry, UnusableReason::NotADriveLetterOrDiskNumber});
    return unusable;
}

std::wstring GetDiskSourceDisplayName(const DiskSource& source)
{
    const std::wstring logical = theLanguageManager.GetText("cLogicalDisk");
    const std::wstring physical = theLanguageManager.GetText("cPhysicalDisk");
    const std::wstring quotedImage = L"\"" + ImageFileName(source.ImagePath) + L"\"";
    std::wstring name;
    // With the texts "Physical disk" and "Logical disk", a partition at sector 63 of disk 0 reads
    // "Physical disk 0 / Logical disk 63". A kind not listed here leaves the name empty.
    switch (source.Kind) {
    case DiskSourceKind::LogicalDisk:
        name = logical + L" (" + std::wstring(1, static_cast<wchar_t>(source.DriveLetter)) + L":)";
        break;
    case DiskSourceKind::PartitionOnPhysicalDisk:
        name = physical + L" " + std::to_wstring(source.DiskNumber) + L" / " + logical + L" " +
               std::to_wstring(source.StartSector);
        break;
    case DiskSourceKind::LogicalDiskImage:
        name = logical + L" (" + quotedImage + L")";
        break;
    case DiskSourceKind::PartitionInPhysicalDiskImage:
        name = physical + L" " + quotedImage + L" / " + logical + L" " + std::to_wstring(source.StartSector);
        break;
    case DiskSourceKind::PhysicalDisk:
        name = physical + L" " + std::to_wstring(source.DiskNumber);
        break;
    case DiskSourceKind::PhysicalDiskImage:
        name = physical + L" (" + quotedImage + L")";
        break;
    }
    if (name.size() > kMaxDisplayName)
        name.resize(kMaxDisplayName);
    return name;
}
