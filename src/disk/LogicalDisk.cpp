/*
 * Opens one source as a readable volume and maps every read onto it. Open dispatches on the source
 * kind: a drive letter or logical-disk image gets its own read-only handle with queried geometry,
 * while partitions and whole disks go through the embedded PhysicalDisk. For volume kinds it then
 * finds a boot sector, at sector 0 or a copy, through FindVolumeBootSector, and Recognise turns
 * that sector's fields into the public geometry. ReadClusters converts cluster numbers to sectors
 * for ReadSectors. ReadSectors either reads the own handle through salvaging reads bounded by Size
 * or forwards to PhysicalDisk offset by StartSector.
 */
#include "disk/LogicalDisk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <vector>

#include "disk/BootSector.h"
#include "disk/DiskImageWriter.h"
#include "disk/DiskLogText.h"
#include "foundation/LogFile.h"
#include "foundation/SystemMessage.h"
#include "platform/DeviceFile.h"
#include "platform/ErrorText.h"
#include "platform/VolumeMap.h"

namespace {

// OpenOwnHandle replaces a device sector size of 0, or one above this, with 512 bytes.
constexpr uint32_t kMaxDeviceSectorSize = 0x4000;
constexpr uint32_t kSmallestRecord = 512;
constexpr uint32_t kFallbackRecordSize = 1024;

// A record smaller than a sector holds no record header and fixups a reader can use.
uint32_t ReadableRecordSize(int8_t value, uint64_t clusterBytes)
{
    // A size below 512 becomes 1024, and so does 0: a byte giving 256 yields 1024, while 4096 is
    // kept.
    const uint32_t size = NtfsRecordSize(value, clusterBytes);
    return size < kSmallestRecord ? kFallbackRecordSize : size;
}

// The file name of an image path, after its last '/'; a ':' becomes '_' so that the first colon of
// an item's folder path always ends the source name.
std::wstring ImageName(const std::wstring& path)
{
    // Only '/' separates folders here, so "/mnt/a:b.img" gives "a_b.img".
    const size_t slash = path.find_last_of(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (wchar_t& c : name)
        if (c == L':')
            c = L'_';
    return name;
}

} // namespace

CLogicalDisk::CLogicalDisk()
{
    // Runs Reset so that every field starts from its closed value.
    Reset();
}

CLogicalDisk::~CLogicalDisk()
{
    Close();
}

// Returns every field to the closed state. m_openError and m_stopFlag are left alone, so a failed
// Open's error survives the Close it makes, and the stop flag holds for the next source.
void CLogicalDisk::Reset()
{
    m_source = CSalvagedSource();
    m_handle.Reset();
    m_handleSize = 0;
    Kind = DiskSourceKind::LogicalDisk;
    FileSystem = FileSystemKind::Unknown;
    DriveLetter = 0;
    ImagePath.clear();
    DiskNumber = 0;
    StartSector = 0;
    Size = 0;
    OpenFlag = false;
    FatLoaded = false;
    MftRecordBuffer.clear();
    MftEntry.reset();
    FatCopy1.clear();
    FatCopy2.clear();
    FatLost.clear();
    FatSize = 0;
    FatCount = 0;
    RootEntryCount = 0;
    RootLocation = 0;
    ReservedSectors = 0;
    FatEntryWidth = 0;
    ClusterCount = kNoClusterCount;
    ClaimedClusterCount = 0;
    FirstDataSector = 0;
    MftRecordSize = 0;
    IndexRecordSize = 0;
    MftRecordCount = 0;
    SectorSize = 512;
    SectorsPerCluster = 0;
    MftCluster = 0;
    MftMirrorCluster = 0;
    PhysicalDisk.Close();
}

// Always returns 0. It logs the drive letter before Reset zeroes it.
int CLogicalDisk::Close()
{
    MftRecordBuffer = {};
    MftEntry.reset();
    FatCopy1 = {};
    FatCopy2 = {};
    FatLost = {};
    if (DriveLetter != 0)
        theLog.Printf("Closing logical disk %c:", DriveLetter);
    m_source = CSalvagedSource();
    m_handle.Reset();
    Reset();
    return 0;
}

// Only the kind and letter of the DiskSource are set; every other field keeps its default.
int CLogicalDisk::Open(char driveLetter)
{
    if (driveLetter == 0)
        return ReportError(InvalidDriveLetter);
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDisk;
    source.DriveLetter = driveLetter;
    return Open(source);
}

// Captures errno right after each failure, because the Close that follows (with its logging) may
// change it. m_openError is set after Close, since Reset does not clear it.
int CLogicalDisk::OpenOwnHandle(const std::wstring& path, bool isDevice)
{
    m_handle = ondrevo::platform::OpenSourceReadOnly(std::filesystem::path(path));
    if (!m_handle.IsValid()) {
        m_openError = errno;
        return ReportError(OpenFailed, static_cast<uint64_t>(m_openError));
    }
    ondrevo::platform::SourceGeometry geometry;
    if (!ondrevo::platform::QuerySourceGeometry(m_handle.Get(), geometry)) {
        const int error = errno;
        Close();
        m_openError = error;
        return ReportError(GeometryFailed, static_cast<uint64_t>(error));
    }
    // Only a device's reported sector size is used; image files are always read in 512-byte
    // sectors. A device reporting 4096 keeps 4096, one reporting 0 falls back to 512.
    SectorSize = isDevice ? geometry.SectorSize : 512;
    if (SectorSize == 0 || SectorSize > kMaxDeviceSectorSize)
        SectorSize = 512;
    Size = geometry.Size;
    // Size may later be cut by Recognise. m_handleSize keeps the whole device or file size, which
    // SaveImage copies.
    m_handleSize = geometry.Size;
    m_source = CSalvagedSource(m_handle.Get());
    return 0;
}

// OpenFlag is never set on this path, so IsOpen stays false and GetFileSystem reports Unknown for
// whole disks and their images.
int CLogicalDisk::OpenWholeDisk(int result)
{
    m_openError = PhysicalDisk.OpenError();
    return result;
}

int CLogicalDisk::Open(const DiskSource& source)
{
    // A second Open is refused without touching the open volume's state.
    if (OpenFlag)
        return ReportError(AlreadyOpen);
    m_openError = 0;
    Kind = source.Kind;
    switch (source.Kind) {
    case DiskSourceKind::LogicalDisk: {
        StartSector = 0;
        // The letter is uppercased, so 'c' and 'C' find the same volume and the source name is
        // "C".
        DriveLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(source.DriveLetter)));
        theLog.Printf("Opening logical disk %c:", DriveLetter);
        const auto volume = ondrevo::platform::TheVolumeMap().FindVolume(DriveLetter);
        if (!volume) {
            // A letter the volume map does not know fails as a missing device (ENOENT).
            m_openError = ENOENT;
            return ReportError(OpenFailed, ENOENT);
        }
        if (const int result = OpenOwnHandle(std::filesystem::path(volume->DevicePath).wstring(), true))
            return result;
        break;
    }
    case DiskSourceKind::PartitionOnPhysicalDisk:
        DiskNumber = source.DiskNumber;
        StartSector = source.StartSector;
        theLog.Printf("Opening logical disk at sector %llu on physical disk %d",
                      static_cast<unsigned long long>(StartSector), DiskNumber);
        // A disk that does not open shows as an unreadable boot sector below. The partition's own
        // start is known, so a disk whose table is gone still gives it up.
        PhysicalDisk.Open(DiskNumber, PartitionSectorRule::WalkWhenPresent);
        Size = source.Size;
        break;
    case DiskSourceKind::LogicalDiskImage:
        StartSector = 0;
        ImagePath = source.ImagePath;
        theLog.PrintfW(L"Opening logical disk \"%ls\"", ImagePath.c_str());
        if (const int result = OpenOwnHandle(ImagePath, false))
            return result;
        break;
    case DiskSourceKind::PartitionInPhysicalDiskImage:
        ImagePath = source.ImagePath;
        StartSector = source.StartSector;
        theLog.PrintfW(L"Opening logical disk at sector %llu on physical disk \"%ls\"",
                       static_cast<unsigned long long>(StartSector), ImagePath.c_str());
        PhysicalDisk.Open(ImagePath, true, PartitionSectorRule::WalkWhenPresent);
        Size = source.Size;
        break;
    case DiskSourceKind::PhysicalDisk:
        DiskNumber = source.DiskNumber;
        StartSector = source.StartSector;
        // A whole disk is read in 512-byte sectors, with one sector per cluster, so ReadClusters
        // treats a cluster as a sector.
        SectorSize = 512;
        SectorsPerCluster = 1;
        theLog.Printf("Opening physical disk %d", DiskNumber);
        Size = source.Size;
        // Found files outside every volume are read back from disks whose table was lost.
        return OpenWholeDisk(PhysicalDisk.Open(DiskNumber, PartitionSectorRule::WalkWhenPresent));
    case DiskSourceKind::PhysicalDiskImage:
        ImagePath = source.ImagePath;
        StartSector = 0;
        SectorsPerCluster = 1;
        theLog.PrintfW(L"Opening physical disk \"%ls\"", ImagePath.c_str());
        Size = source.Size;
        return OpenWholeDisk(PhysicalDisk.Open(ImagePath, true, PartitionSectorRule::WalkWhenPresent));
    // An unknown kind returns -1 with OpenFlag still false, though Kind has already been set.
    default:
        return -1;
    }

    // Set before the boot-sector reads and cleared again on the failure path below.
    OpenFlag = true;
    // A size taken from a partition entry or a found boot sector, or the image file's; a copy after
    // the volume is read only where the source holds it.
    uint64_t readable = Size / SectorSize;
    if (Kind == DiskSourceKind::LogicalDisk || Kind == DiskSourceKind::LogicalDiskImage)
        readable = std::min(readable, m_handleSize / SectorSize);
    else if (PhysicalDisk.IsOpen() && PhysicalDisk.GetSize() / SectorSize > StartSector)
        readable = PhysicalDisk.GetSize() / SectorSize - StartSector;
    std::vector<UnreadableRun> unreadable;
    // ReadSectors clears the run list on each call, so only the read of sector 0 passes the
    // vector. Reads of other sectors pass null and leave sector 0's unreadable runs in place.
    const VolumeBootSector boot =
        FindVolumeBootSector(SectorSize, Size / SectorSize, readable, [&](uint64_t sector, uint8_t* buffer) {
            return ReadSectors(sector, 1, buffer, sector == 0 ? &unreadable : nullptr) == 0;
        });
    // A nonzero Place means the volume is read through a boot-sector copy rather than sector 0.
    if (boot.Place != 0)
        theLog.Printf(
            "CLogicalDisk::Open: %s; the volume is read by the copy of its boot sector at sector %llu",
            boot.FirstSectorRead ? "sector 0 holds no usable boot sector" : "could not read boot sector",
            static_cast<unsigned long long>(boot.Place));
    // Neither sector 0 nor any copy could be read.
    if (!boot.FirstSectorRead && boot.Place == 0) {
        // A partition's disk that did not open read nothing; its open says why.
        const bool throughDisk = Kind == DiskSourceKind::PartitionOnPhysicalDisk ||
                                 Kind == DiskSourceKind::PartitionInPhysicalDiskImage;
        // The reported error is sector 0's read error if any, else the physical disk's open error
        // for partitions, else 0.
        const int error = !unreadable.empty() ? unreadable[0].Error
                          : throughDisk       ? PhysicalDisk.OpenError()
                                              : 0;
        // Open fails when sector 0 had no recorded unreadable run, or when no other sector of the
        // volume reads. Otherwise the volume stays open and Recognise gets the sector as
        // FindVolumeBootSector left it.
        if (unreadable.empty() || !boot.ReadsElsewhere) {
            OpenFlag = false;
            Close();
            // Set after Close, which ends in Reset but does not clear m_openError.
            m_openError = error;
            // A disk that fails there says why, not that it holds an unknown file system.
            return ReportError(BootSectorUnreadable, static_cast<uint64_t>(error));
        }
        // A bad boot sector costs the file system, not the volume: its sectors are still read.
        theLog.Printf("CLogicalDisk::Open: could not read boot sector: %s (errno = %d); the volume is read "
                      "without its file system",
                      ondrevo::platform::SystemErrorText(error).c_str(), error);
        m_openError = error;
    }
    // The boot sector is dumped only when some sector was actually read.
    if (theLog.IsDebugMode() && (boot.FirstSectorRead || boot.Place != 0)) {
        theLog.Printf("Boot sector:");
        theLog.Indent();
        theLog.HexDump(boot.Sector.data(), SectorSize);
        theLog.Unindent();
    }
    Recognise(boot.Sector.data());
    return 0;
}

// The geometry the volume is read with, by the rules of reading: tables, folders and clusters are
// counted in the device's sectors (what ReadSectors reads), a volume is cut at the source's end,
// a volume without a cluster size is unknown (no cluster could be found), and a record size no reader
// can use (0 or below 512 bytes) becomes 1024. The raw search of a whole disk keeps a found sector's
// fields as they stand instead (ParseFoundBootSector).
void CLogicalDisk::Recognise(const uint8_t* boot)
{
    // ClusterCount is reset before the branches, so a file system that sets no geometry keeps
    // kNoClusterCount. A zero cluster size forces Unknown, which also keeps the NTFS divisions
    // below away from zero.
    const BootSectorFields fields = ReadBootSectorFields(boot);
    FileSystem = fields.FileSystem;
    SectorsPerCluster = fields.SectorsPerCluster;
    ClusterCount = kNoClusterCount;
    if (theLog.IsDebugMode()) {
        theLog.Printf("sector_size = %s", disklog::NumberGroups(SectorSize).c_str());
        theLog.Printf("cluster_size = %s",
                      disklog::NumberGroups(uint64_t(SectorsPerCluster) * SectorSize).c_str());
    }
    if (SectorsPerCluster == 0)
        FileSystem = FileSystemKind::Unknown;

    if (FileSystem == FileSystemKind::FAT12 || FileSystem == FileSystemKind::FAT16 ||
        FileSystem == FileSystemKind::FAT32) {
        FatCount = fields.FatCount;
        RootEntryCount = fields.RootEntryCount;
        ReservedSectors = fields.ReservedSectors;
        // The boot sector's own sector size is used here, not the device's. A claim of 1,000,000 ×
        // 512 bytes on a 600,000,000-byte source cuts Size to 512,000,000.
        Size = std::min(Size, fields.TotalSectors * fields.BytesPerSector);
        FatSize = fields.FatSize;
        // FAT12 gets where its clusters lie, for the raw search of a Complete Search and for reading
        // what it finds; with no entry width, no folder walk, chain or table-based rating runs on it.
        const FatLayout layout = LayOutFat(fields, SectorSize);
        FatEntryWidth = layout.EntryWidth;
        ClusterCount = layout.ClusterCount;
        RootLocation = layout.RootLocation;
        FirstDataSector = layout.FirstDataSector;
        theLog.Printf("disk_size = %s", disklog::NumberGroups(Size).c_str());
    } else if (FileSystem == FileSystemKind::NTFS) {
        const uint64_t clusterBytes = uint64_t(SectorsPerCluster) * SectorSize;
        MftCluster = fields.MftCluster;
        MftMirrorCluster = fields.MftMirrorCluster;
        // Cluster bytes go to NtfsRecordSize, so a record size given in clusters can be converted
        // into bytes.
        MftRecordSize = ReadableRecordSize(fields.MftRecordByte, clusterBytes);
        IndexRecordSize = ReadableRecordSize(fields.IndexRecordByte, clusterBytes);
        if (theLog.IsDebugMode()) {
            theLog.Printf("mft_lcn = 0x%llx", static_cast<unsigned long long>(MftCluster));
            theLog.Printf("mft_entry_size = %s", disklog::NumberGroups(MftRecordSize).c_str());
            theLog.Printf("index_entry_size = %s", disklog::NumberGroups(IndexRecordSize).c_str());
        }
        // Nothing of the volume lies past its source: a larger claim is cut there, as a FAT volume's is.
        const uint64_t claimed = NtfsVolumeBytes(fields, SectorSize);
        if (claimed > Size)
            theLog.Printf("The boot sector claims %s bytes, the source holds %s: the volume is cut to them",
                          disklog::NumberGroups(claimed).c_str(), disklog::NumberGroups(Size).c_str());
        Size = std::min(Size, claimed);
        theLog.Printf("disk_size = %s", disklog::NumberGroups(Size).c_str());
        // ClusterCount comes from the cut Size and ClaimedClusterCount from the boot sector's
        // claim. With 4096-byte clusters, a claim of 8,192,000,000 bytes on a 4,096,000,000-byte
        // source gives 1,000,000 and 2,000,000.
        ClusterCount = Size / clusterBytes;
        ClaimedClusterCount = claimed / clusterBytes;
        FirstDataSector = 0;
    } else if (FileSystem == FileSystemKind::Unknown) {
        // No boot sector tells how the volume is laid out: its clusters are its sectors, so that what
        // is found by its content is read back from the sector it starts at.
        SectorsPerCluster = 1;
        FirstDataSector = 0;
    }
}

FileSystemKind CLogicalDisk::GetFileSystem() const
{
    // Gated on OpenFlag, unlike GetSource, which copies the raw field.
    return OpenFlag ? FileSystem : FileSystemKind::Unknown;
}

void CLogicalDisk::GetSource(DiskSource& source) const
{
    source.Kind = Kind;
    source.FileSystem = FileSystem;
    source.ImagePath = ImagePath;
    source.DriveLetter = DriveLetter;
    source.DiskNumber = DiskNumber;
    source.Size = Size;
    source.StartSector = StartSector;
}

// For example, DiskNumber 0 with StartSector 2048 gives "Disk0_2048", and "/img/disk.img" at
// sector 2048 gives "disk.img_2048".
std::wstring CLogicalDisk::GetSourceName() const
{
    switch (Kind) {
    case DiskSourceKind::LogicalDisk:
        return std::wstring(1, static_cast<wchar_t>(DriveLetter));
    case DiskSourceKind::PartitionOnPhysicalDisk:
        return L"Disk" + std::to_wstring(DiskNumber) + L"_" + std::to_wstring(StartSector);
    case DiskSourceKind::LogicalDiskImage:
    case DiskSourceKind::PhysicalDiskImage:
        return ImageName(ImagePath);
    case DiskSourceKind::PartitionInPhysicalDiskImage:
        return ImageName(ImagePath) + L"_" + std::to_wstring(StartSector);
    case DiskSourceKind::PhysicalDisk:
        return L"Disk" + std::to_wstring(DiskNumber);
    }
    return {};
}

int CLogicalDisk::ReadSectors(uint64_t sector, uint32_t count, void* buffer,
                              std::vector<UnreadableRun>* unreadable)
{
    // Cleared first, so the list names only this call's unreadable runs.
    if (unreadable != nullptr)
        unreadable->clear();
    switch (Kind) {
    case DiskSourceKind::LogicalDisk:
    case DiskSourceKind::LogicalDiskImage: {
        const uint64_t bytes = uint64_t(count) * SectorSize;
        // The first test keeps Size - sector × SectorSize from wrapping. With Size 1,048,576 and
        // 512-byte sectors (2048 sectors), sector 2047 with count 1 reads, but count 2 needs 1024
        // bytes where 512 remain and fails with PositionTooLarge.
        if (sector > Size / SectorSize || bytes > Size - sector * SectorSize)
            return ReportError(PositionTooLarge, sector * SectorSize, bytes, Size);
        // The callback logs a failed read as ReadFailed, and StopFlagTest lets the stop flag end a
        // read that meets unreadable sectors.
        return ReadSalvaged(
            m_source, sector * SectorSize, buffer, bytes, m_unreadable, unreadable,
            [this](uint64_t wanted, uint64_t got, int error) {
                return ReportError(ReadFailed, wanted, got, static_cast<uint64_t>(error));
            },
            StopFlagTest(m_stopFlag));
    }
    case DiskSourceKind::PartitionOnPhysicalDisk:
    case DiskSourceKind::PartitionInPhysicalDiskImage:
    case DiskSourceKind::PhysicalDisk:
        // Only a wrap of StartSector + sector is refused here; partition reads are not bounded by
        // Size in this function.
        if (sector > std::numeric_limits<uint64_t>::max() - StartSector)
            return ReportError(PositionTooLarge, sector * SectorSize, uint64_t(count) * SectorSize, Size);
        return PhysicalDisk.ReadSectors(StartSector + sector, count, buffer, unreadable);
    case DiskSourceKind::PhysicalDiskImage:
        // A physical disk image is read from its own sector 0, without adding StartSector.
        return PhysicalDisk.ReadSectors(sector, count, buffer, unreadable);
    }
    return -1;
}

void CLogicalDisk::SetStopFlag(const std::atomic<int32_t>* flag)
{
    m_stopFlag = flag;
    // Passed on to PhysicalDisk as well, so reads through either path see the same flag.
    PhysicalDisk.SetStopFlag(flag);
}

int CLogicalDisk::ReadClusters(uint64_t cluster, uint32_t count, void* buffer,
                               std::vector<UnreadableRun>* unreadable)
{
    // Whole disks treat the cluster number as a sector number.
    if (Kind == DiskSourceKind::PhysicalDisk || Kind == DiskSourceKind::PhysicalDiskImage)
        return ReadSectors(cluster, count, buffer, unreadable);
    const uint64_t perCluster = SectorsPerCluster;
    const uint64_t sectors = uint64_t(count) * perCluster;
    const uint64_t bytes = sectors * SectorSize;
    uint64_t first = 0;
    if (FileSystem != FileSystemKind::FAT12 && FileSystem != FileSystemKind::FAT16 &&
        FileSystem != FileSystemKind::FAT32) {
        // Refuses a cluster whose first sector would overflow 64 bits.
        if (perCluster != 0 && cluster > std::numeric_limits<uint64_t>::max() / perCluster)
            return ReportError(PositionTooLarge, cluster, bytes, Size);
        first = cluster * perCluster;
    } else {
        // Clusters 0 and 1 have no data; their sectors would be the FAT or the root folder.
        if (cluster < 2 ||
            (perCluster != 0 &&
             cluster - 2 > (std::numeric_limits<uint64_t>::max() - FirstDataSector) / perCluster))
            return ReportError(PositionTooLarge, cluster, bytes, Size);
        // FAT data starts with cluster 2 at FirstDataSector. With 8 sectors per cluster and
        // FirstDataSector 1000, cluster 5 starts at (5 − 2) × 8 + 1000 = 1024, and count 4 reads
        // 32 sectors.
        first = (cluster - 2) * perCluster + FirstDataSector;
    }
    // ReadSectors takes a 32-bit count, so a larger span of sectors is refused instead of
    // truncated.
    if (sectors > std::numeric_limits<uint32_t>::max())
        return ReportError(PositionTooLarge, first * SectorSize, bytes, Size);
    return ReadSectors(first, static_cast<uint32_t>(sectors), buffer, unreadable);
}

// Logs the text for the code and returns the code itself, so callers can write return
// ReportError(...). Codes without a case, such as SectorsUnreadable or ReadStopped, log nothing.
int CLogicalDisk::ReportError(int code, uint64_t value1, uint64_t value2, uint64_t value3)
{
    // Only casts the value to the type %llx expects.
    const auto hex = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    switch (code) {
    case AlreadyOpen:
        theLog.Printf("CLogicalDisk::Open: logical disk was already been opened");
        break;
    case OpenFailed:
        theLog.Printf("CLogicalDisk::Open: could not open logical disk. GetLastError = %d, %s",
                      static_cast<int>(value1), GetErrorText(static_cast<int>(value1)).c_str());
        break;
    case GeometryFailed:
        theLog.Printf(
            "CLogicalDisk::Open: could not get information about logical disk. GetLastError = %d, %s",
            static_cast<int>(value1), GetErrorText(static_cast<int>(value1)).c_str());
        break;
    case BootSectorUnreadable:
        if (value1 != 0)
            theLog.Printf("CLogicalDisk::Open: could not read boot sector: the disk could not be read: %s "
                          "(errno = %d)",
                          ondrevo::platform::SystemErrorText(static_cast<int>(value1)).c_str(),
                          static_cast<int>(value1));
        else
            theLog.Printf("CLogicalDisk::Open: could not read boot sector");
        break;
    case InvalidDriveLetter:
        theLog.Printf("CLogicalDisk::Open: invalid disk letter");
        break;
    case PositionTooLarge:
        theLog.Printf("CLogicalDisk::ReadSectors: position from where to read is too large. pos = %llx, "
                      "data_size = %llx, disk_size = %llx",
                      hex(value1), hex(value2), hex(value3));
        break;
    case ReadFailed:
        theLog.Printf(
            "CLogicalDisk::ReadSectors: could not read data from logical disk. data_to_read = %llx, "
            "data_readed = %llx, GetLastError = %x",
            hex(value1), hex(value2), static_cast<unsigned>(value3));
        break;
    case MftEntryTooLarge:
        theLog.Printf(
            "CLogicalDisk::ReadMFTEntry: number of MFT entry is too large. number = %llx, mft_size = %llx",
            hex(value1), hex(value2));
        break;
    case MftNotOpen:
        theLog.Printf("CLogicalDisk::ReadMFTEntry: could not open $MFT file");
        break;
    case FatNoMemory:
        theLog.Printf("CLogicalDisk::ReadFAT: not enough memory. Size = %llx", hex(value1));
        break;
    case FatCopy1Unreadable:
        theLog.Printf("CLogicalDisk::ReadFAT: could not read first copy of FAT. StartSector = %llx, "
                      "SectorQuantity = %llx",
                      hex(value1), hex(value2));
        break;
    case FatCopy2Unreadable:
        theLog.Printf("CLogicalDisk::ReadFAT: could not read second copy of FAT. StartSector = %llx, "
                      "SectorQuantity = %llx",
                      hex(value1), hex(value2));
        break;
    default:
        break;
    }
    return code;
}

int CLogicalDisk::SaveImage(const DiskImageJob& job)
{
    // Partitions and whole disks are copied through CPhysicalDisk.
    if (!m_handle.IsValid())
        return ImageReadFailed;
    // Copies m_handleSize bytes, the whole device or file as opened, not the Size cut by
    // Recognise.
    return CopySourceToImage(m_handle.Get(), m_handleSize, job, true, m_unreadable);
}
