/*
 * Opens a physical disk or a disk image read-only and lists the volumes its partition table
 * describes. OpenPath opens the source, records its size and device sector size, and reads sector
 * 0. Where sector 0 is a partition sector rather than a volume's own boot sector, it walks the
 * four primary entries and any extended chain. Each volume entry becomes a DiskSource whose file
 * system is recognised from its first sector. Every read goes through ReadSectors, which checks
 * bounds against the disk size and reads 512-byte sectors through the salvaging reader along with
 * m_unreadable, which SaveImage passes on later.
 */
#include "disk/PhysicalDisk.h"

#include <cerrno>
#include <filesystem>
#include <set>

#include "disk/BootSector.h"
#include "disk/DiskImageWriter.h"
#include "disk/DiskLogText.h"
#include "foundation/ByteOrder.h"
#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/ErrorText.h"
#include "platform/VolumeMap.h"

using ondrevo::LoadU16LE;
using ondrevo::LoadU32LE;

namespace {

// These are the four 16-byte entries of a partition sector. EntryAt reads the type at byte 4, the
// first sector at byte 8 and the sector count at byte 12 of each.
constexpr unsigned kEntryOffsets[4] = {0x1BE, 0x1CE, 0x1DE, 0x1EE};
constexpr unsigned kMaxExtendedLinks = 128;

struct PartitionEntry
{
    uint8_t Type;
    uint32_t FirstSector;
    uint32_t SectorCount;
};

PartitionEntry EntryAt(const uint8_t* sector, unsigned index)
{
    const uint8_t* entry = sector + kEntryOffsets[index];
    return {entry[4], LoadU32LE(entry + 8), LoadU32LE(entry + 12)};
}

// Only these six type bytes give a volume; other types that are not extended are logged and
// skipped.
bool IsVolumeType(uint8_t type)
{
    return type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x07 || type == 0x0E;
}

bool IsExtendedType(uint8_t type)
{
    return type == 0x05 || type == 0x0F;
}

bool HasSignature(const uint8_t* sector)
{
    // Bytes 510 and 511 must hold 0x55 then 0xAA, read here as one little-endian 0xAA55.
    return LoadU16LE(sector + 0x1FE) == 0xAA55;
}

} // namespace

CPhysicalDisk::CPhysicalDisk()
{
    Reset();
}

CPhysicalDisk::~CPhysicalDisk() = default;

void CPhysicalDisk::Reset()
{
    // m_path and m_openError are not touched, so the path and the error of the last open survive a
    // Reset.
    m_partitions.clear();
    m_source = CSalvagedSource();
    m_handle.Reset();
    m_isImage = false;
    m_diskNumber = -1;
    m_sectorSize = kSectorSize;
    m_deviceSectorSize = kSectorSize;
    m_size = 0;
    m_open = false;
}

void CPhysicalDisk::Close()
{
    if (!m_open)
        return;
    if (m_handle.IsValid()) {
        theLog.PrintfW(L"Closing physical disk \"%ls\"", m_path.c_str());
        // The salvaging source is built on the handle's descriptor, so it is dropped before the
        // handle closes it.
        m_source = CSalvagedSource();
        m_handle.Reset();
    }
    Reset();
}

int CPhysicalDisk::Open(int32_t diskNumber, PartitionSectorRule rule)
{
    const auto drive = ondrevo::platform::TheVolumeMap().FindPhysicalDrive(diskNumber);
    // An unknown number keeps the system's name, whose open then fails like any missing device.
    const std::wstring path = drive ? std::filesystem::path(drive->DevicePath).wstring()
                                    : L"\\\\.\\PhysicalDrive" + std::to_wstring(diskNumber);
    return OpenPath(path, false, diskNumber, rule);
}

int CPhysicalDisk::Open(const std::wstring& path, bool isImage, PartitionSectorRule rule)
{
    return OpenPath(path, isImage, -1, rule);
}

int CPhysicalDisk::OpenPath(const std::wstring& path, bool isImage, int32_t diskNumber,
                            PartitionSectorRule rule)
{
    // Close resets only an open disk, so Reset follows to clear what an earlier failed open left
    // behind.
    Close();
    Reset();
    m_openError = 0;
    m_diskNumber = diskNumber;
    theLog.PrintfW(L"Opening physical disk \"%ls\"", path.c_str());
    theLog.Indent();
    ondrevo::platform::CUniqueFd handle = ondrevo::platform::OpenSourceReadOnly(std::filesystem::path(path));
    if (!handle.IsValid()) {
        // errno is taken at once, before logging can change it. The caller gets code 2 back and
        // the error number in m_openError.
        m_openError = errno;
        theLog.Unindent();
        return ReportError(2, static_cast<uint64_t>(m_openError));
    }
    ondrevo::platform::SourceGeometry geometry;
    if (!ondrevo::platform::QuerySourceGeometry(handle.Get(), geometry)) {
        m_openError = errno;
        theLog.Unindent();
        return -1;
    }
    if (geometry.SectorSize == 0) {
        theLog.Unindent();
        return -1;
    }
    // Reads are always in 512-byte sectors; the partition table counts in the device's own.
    m_deviceSectorSize = isImage ? kSectorSize : geometry.SectorSize;
    m_size = geometry.Size;
    m_isImage = isImage;
    m_handle = std::move(handle);
    m_source = CSalvagedSource(m_handle.Get());
    m_path = path;
    theLog.Printf("disk_size = %s", disklog::NumberGroups(m_size).c_str());
    // m_open is set before sector 0 is read, since ReadSectors refuses every read while it is
    // false.
    m_open = true;

    std::vector<UnreadableRun> unreadable;
    const bool readable = ReadSectors(0, 1, m_sector0.data(), &unreadable) == 0;
    bool searchable = readable;
    if (!unreadable.empty()) {
        const int error = unreadable[0].Error;
        // A bad sector 0 costs the partition table, not the disk: the rest is searched without it.
        searchable = rule == PartitionSectorRule::WalkWhenPresent && ReadsAnywhere();
        if (searchable)
            theLog.Printf("CPhysicalDisk::Open: could not read sector 0: %s (errno = %d); the disk is "
                          "searched without its partition table",
                          ondrevo::platform::SystemErrorText(error).c_str(), error);
        else
            theLog.Printf(
                "CPhysicalDisk::Open: could not read sector 0: the disk could not be read: %s (errno = %d)",
                ondrevo::platform::SystemErrorText(error).c_str(), error);
    }
    const bool partitioned = readable && IsPartitionSector(m_sector0.data());
    // Open fails with -2 when the disk cannot be searched, or when a partition sector is required
    // and sector 0 is none. Everything is then reset, and m_openError keeps the read's error or 0.
    // With WalkWhenPresent, a readable sector 0 that is no partition sector opens with no
    // partitions listed.
    if (!searchable || (!partitioned && rule == PartitionSectorRule::Required)) {
        theLog.Unindent();
        Reset();
        m_openError = unreadable.empty() ? 0 : unreadable[0].Error;
        return -2;
    }
    if (partitioned)
        WalkPartitionTable();
    theLog.Unindent();
    return 0;
}

bool CPhysicalDisk::ReadsAnywhere()
{
    // Where volumes usually begin, the middle and the end: a disk none of which reads is taken as
    // dead rather than read sector by sector to its end.
    const uint64_t sectors = m_size / kSectorSize;
    // A disk of 1,000,000 sectors is probed at 63, 2048, 500000 and 999999. Probes at or past the
    // end are skipped, which also covers sectors - 1 wrapping round on an empty disk.
    const uint64_t probes[] = {63, 2048, sectors / 2, sectors - 1};
    std::array<uint8_t, kSectorSize> sector{};
    for (const uint64_t probe : probes) {
        if (probe < sectors && ReadSectors(probe, 1, sector.data()) == 0)
            return true;
    }
    return false;
}

bool CPhysicalDisk::IsPartitionSector(const uint8_t* sector) const
{
    // A volume's own boot sector carries the same signature; it is not a partition table.
    return HasSignature(sector) && RecogniseBootSector(sector) == FileSystemKind::Unknown;
}

void CPhysicalDisk::WalkPartitionTable()
{
    // Entries are scaled from device sectors to 512-byte sectors: on a 4096-byte-sector disk, an
    // entry starting at 256 gives sector 2048. The walk stops at the first entry whose first
    // sector is 0, so entries after an empty one are never read.
    for (unsigned index = 0; index < 4; ++index) {
        const PartitionEntry entry = EntryAt(m_sector0.data(), index);
        if (entry.FirstSector == 0)
            break;
        if (IsVolumeType(entry.Type))
            AddPartition(uint64_t(entry.FirstSector) * (m_deviceSectorSize / kSectorSize), entry.SectorCount,
                         false);
        else if (IsExtendedType(entry.Type))
            WalkExtendedChain(uint64_t(entry.FirstSector) * (m_deviceSectorSize / kSectorSize));
        else
            theLog.Printf("MBR. Found partition (%d) with unknown type = 0x%x", index, entry.Type);
    }
}

void CPhysicalDisk::WalkExtendedChain(uint64_t extendedStart)
{
    const uint64_t unit = m_deviceSectorSize / kSectorSize;
    std::set<uint64_t> seen;
    std::array<uint8_t, kSectorSize> record{};
    uint64_t current = extendedStart;
    // Each record's volume entry counts from that record, while its link counts from the start of
    // the chain. With the chain at 1000, a volume entry of 63 gives 1063, and a link of 5000 reads
    // the next record at 6000. A repeated record or the cap of 129 records ends a looping chain. A
    // record past the disk end, an unreadable one or one without the signature also ends it.
    for (unsigned links = 0; links <= kMaxExtendedLinks; ++links) {
        if (!seen.insert(current).second || current >= m_size / kSectorSize)
            return;
        if (ReadSectors(current, 1, record.data()) != 0 || !HasSignature(record.data()))
            return;
        const PartitionEntry volume = EntryAt(record.data(), 0);
        if (volume.FirstSector != 0)
            AddPartition(current + uint64_t(volume.FirstSector) * unit, volume.SectorCount, true);
        // The link to the next record is the entry of extended type, wherever it stands.
        uint64_t next = 0;
        for (unsigned index = 1; index < 4 && next == 0; ++index) {
            const PartitionEntry link = EntryAt(record.data(), index);
            if (IsExtendedType(link.Type) && link.FirstSector != 0)
                next = extendedStart + uint64_t(link.FirstSector) * unit;
        }
        if (next == 0)
            return;
        current = next;
    }
}

void CPhysicalDisk::AddPartition(uint64_t start, uint64_t sectorCount, bool extended)
{
    DiskSource source;
    if (m_isImage) {
        source.Kind = DiskSourceKind::PartitionInPhysicalDiskImage;
        source.ImagePath = m_path;
    } else {
        source.Kind = DiskSourceKind::PartitionOnPhysicalDisk;
        source.DiskNumber = m_diskNumber;
    }
    source.StartSector = start;
    // Cut at the disk end; a partition starting past the end has nothing of it on the disk.
    const uint64_t startByte = start * kSectorSize;
    const uint64_t size = sectorCount * m_deviceSectorSize;
    // Start counts 512-byte sectors and the count counts device sectors. On a 20480-sector disk of
    // 512-byte sectors, a partition at 2048 claiming 20480 sectors is cut from 10,485,760 to
    // 9,437,184 bytes.
    source.Size = startByte >= m_size ? 0 : std::min(size, m_size - startByte);
    // A partition starting at or past the disk end fails the bounds check on its first sector and
    // stays Unknown.
    DetectFileSystem(source);
    theLog.Printf(extended ? "Found extended logical disk" : "Found primary logical disk");
    theLog.Indent();
    theLog.Printf("First sector = %lld, size = %s, file system = %s", static_cast<long long>(start),
                  disklog::NumberGroups(source.Size).c_str(), FileSystemKindName(source.FileSystem));
    theLog.Unindent();
    m_partitions.push_back(source);
}

int CPhysicalDisk::ReadSectors(uint64_t sector, uint32_t count, void* buffer,
                               std::vector<UnreadableRun>* unreadable)
{
    if (!m_open)
        return -1;
    const uint64_t bytes = uint64_t(count) * kSectorSize;
    // A read may end exactly at the disk end but not cross it, and sector may equal the sector
    // count only with count 0. A request that fails this is logged as code 32, which is returned.
    if (sector > m_size / kSectorSize || bytes > m_size - sector * kSectorSize)
        return ReportError(32, sector * kSectorSize, bytes, m_size);
    // The salvaging reader gets both the disk-wide m_unreadable and the caller's list, if given,
    // plus the stop flag. A failed read is logged as code 34.
    return ReadSalvaged(
        m_source, sector * kSectorSize, buffer, bytes, m_unreadable, unreadable,
        [this](uint64_t wanted, uint64_t got, int error) {
            return ReportError(34, wanted, got, static_cast<uint64_t>(error));
        },
        StopFlagTest(m_stopFlag));
}

void CPhysicalDisk::DetectFileSystem(DiskSource& source)
{
    std::array<uint8_t, kSectorSize> sector{};
    source.FileSystem = ReadSectors(source.StartSector, 1, sector.data()) == 0
                            ? RecogniseBootSector(sector.data())
                            : FileSystemKind::Unknown;
}

int CPhysicalDisk::ReportError(int code, uint64_t value1, uint64_t value2, uint64_t value3)
{
    // The code comes back unchanged, so a caller can return ReportError(...) directly; codes other
    // than 2, 32 and 34 log nothing.
    switch (code) {
    case 2:
        theLog.Printf("CPhysicalDisk::Open: could not open physical disk. GetLastError = %d",
                      static_cast<int>(value1));
        break;
    case 32:
        theLog.Printf("CPhysicalDisk::ReadSectors: position from where to read is too large. pos = %llx, "
                      "data_size = %llx, disk_size = %llx",
                      static_cast<unsigned long long>(value1), static_cast<unsigned long long>(value2),
                      static_cast<unsigned long long>(value3));
        break;
    case 34:
        theLog.Printf(
            "CPhysicalDisk::ReadSectors: could not read data from physical disk. data_to_read = %llx, "
            "data_readed = %llx, GetLastError = %x",
            static_cast<unsigned long long>(value1), static_cast<unsigned long long>(value2),
            static_cast<unsigned>(value3));
        break;
    default:
        break;
    }
    return code;
}

int CPhysicalDisk::SaveImage(const DiskImageJob& job)
{
    // The whole source, m_size bytes, is copied, along with the runs found unreadable so far.
    return CopySourceToImage(m_handle.Get(), m_size, job, false, m_unreadable);
}
