#include "engine/complete/PhysicalSearch.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "disk/PhysicalDisk.h"
#include "engine/SearchEngine.h"
#include "engine/complete/FoundBootSector.h"
#include "formats/FileTypes.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/DetectFileSize.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"

namespace {

// The raw pass reads the disk in blocks this large, in ascending order.
constexpr uint32_t kReadWindowBytes = 4u << 20;
// The blocks the pass announces to RawPassBlockTaken, in sectors.
constexpr uint64_t kBlockSectors = kReadWindowBytes / CPhysicalSearch::kSectorSize;
// How far content detection and sizing may look past a sector.
constexpr uint32_t kViewBytes = 0x4000000;
constexpr uint16_t kBootSignature = 0xAA55;
constexpr uint32_t kDotName = 0x2020202E; // ".   "
constexpr uint32_t kBlankName = 0x20202020;

using LogArgument = unsigned long long;

const char* VolumeLogText(FileSystemKind kind)
{
    switch (kind) {
    case FileSystemKind::NTFS:
        return "(%llu) NTFS logical disk";
    case FileSystemKind::FAT16:
        return "(%llu) FAT16 logical disk";
    case FileSystemKind::FAT32:
        return "(%llu) FAT32 logical disk";
    default:
        return "(%llu) Logical disk";
    }
}

} // namespace

CPhysicalSearch::CPhysicalSearch(CSearchEngine& engine, const PhysicalDiskEntry& entry)
    : m_engine(engine), m_entry(entry)
{
}

DiskSource CPhysicalSearch::WholeDiskSource(uint64_t size) const
{
    DiskSource whole;
    whole.Kind = m_entry.Kind;
    whole.DiskNumber = m_entry.DiskNumber;
    whole.Size = size;
    whole.StartSector = 0;
    whole.ImagePath = m_entry.ImagePath;
    return whole;
}

DiskSourceKind CPhysicalSearch::VolumeKind() const
{
    return m_entry.Kind == DiskSourceKind::PhysicalDisk ? DiskSourceKind::PartitionOnPhysicalDisk
                                                        : DiskSourceKind::PartitionInPhysicalDiskImage;
}

void CPhysicalSearch::NextTarget()
{
    m_engine.Progress.TargetIndex = m_engine.Progress.TargetIndex + 1;
}

int32_t CPhysicalSearch::Run()
{
    theLog.Printf("Scanning physical disk %d: (Raw Search)", m_entry.DiskNumber);
    CLogIndent indent;
    int32_t result = 0;
    if (!ScanSectors(result))
        return result;
    SearchProgress& progress = m_engine.Progress;
    m_settled.assign(m_rawFiles.size(), 0);
    m_reported.assign(m_rawFiles.size(), 0);
    // A stop while the disk is read ends the reading: what was read is analysed as a finished search
    // analyses it, until a further stop.
    const bool readingStopped = progress.IsCancelled() && progress.TakeStop();
    if (readingStopped)
        theLog.Printf("Raw search stopped at sector %llu",
                      static_cast<LogArgument>(progress.Position.load()));
    if (!progress.IsCancelled()) {
        if (!readingStopped)
            progress.Position = progress.Total.load();
        if (theLog.IsDebugMode()) {
            theLog.Printf("FAT folders found = %zu", m_folderSectors.size());
            theLog.Printf("Files found = %zu", m_rawFiles.size());
        }
        AssignFound();
    }
    if (!progress.IsCancelled())
        AnalyzeVolumes();
    if (!progress.IsCancelled())
        ReportLeftovers();
    if (progress.IsCancelled())
        ReportFoundBeforeTheStop();
    if (readingStopped)
        progress.GiveBackStop();
    return 0;
}

bool CPhysicalSearch::ScanSectors(int32_t& result)
{
    SearchProgress& progress = m_engine.Progress;
    progress.Total = m_entry.Size / kSectorSize;
    progress.Position = 0;
    progress.TargetKind = m_entry.Kind;
    progress.PhysicalDiskNumber = m_entry.DiskNumber;
    progress.SetImagePath(m_entry.ImagePath);
    m_engine.AnnounceStage(SearchStage::RawScan);

    // Only the sectors are wanted: a disk whose partition table was overwritten is searched too.
    CPhysicalDisk disk;
    const int opened = m_entry.Kind == DiskSourceKind::PhysicalDisk
                           ? disk.Open(m_entry.DiskNumber, PartitionSectorRule::WalkWhenPresent)
                           : disk.Open(m_entry.ImagePath, true, PartitionSectorRule::WalkWhenPresent);
    if (opened != 0) {
        theLog.Printf("Could not open physical disk");
        m_engine.NoteUnreadableSource(WholeDiskSource(m_entry.Size), disk.OpenError());
        result = -1;
        return false;
    }
    std::vector<uint8_t> window;
    try {
        window.assign(kReadWindowBytes, 0);
    } catch (const std::bad_alloc&) {
        result = -2;
        return false;
    }
    m_diskSize = disk.GetSize();
    for (const DiskSource& partition : disk.GetPartitions())
        m_partitionStarts.insert(partition.StartSector);
    const uint64_t total = SectorCount();
    progress.Total = total;

    CDataReader reader;
    reader.OpenHandle(disk.GetHandle(), window.data(), static_cast<uint32_t>(window.size()),
                      &disk.UnreadableRuns());
    for (uint64_t sector = 0; sector < total; ++sector) {
        // Read by the interface only for display: no ordering needed.
        progress.Position.store(sector, std::memory_order_relaxed);
        if (sector % kBlockSectors == 0 && m_engine.RawPassBlockTaken)
            m_engine.RawPassBlockTaken(sector * kSectorSize,
                                       std::min(kBlockSectors, total - sector) * kSectorSize);
        if (progress.IsCancelled())
            break;
        try {
            ExamineSector(reader, sector);
        } catch (...) {
            theLog.Printf("Internal error: sector number %llu", static_cast<LogArgument>(sector));
        }
    }
    reader.Close();
    m_engine.NoteUnreadableSectors(WholeDiskSource(m_entry.Size), disk);
    return true;
}

void CPhysicalSearch::ExamineSector(CDataReader& reader, uint64_t sector)
{
    // Detection may leave the view moved or big-endian; every sector starts afresh.
    reader.SetView(sector * kSectorSize, kViewBytes, m_diskSize);
    const bool debug = theLog.IsDebugMode();
    if (reader.ReadU16(510) == kBootSignature) {
        ExamineBootSector(reader, sector);
        return;
    }
    SearchProgress& progress = m_engine.Progress;
    if (reader.ReadU32(0) == kDotName && reader.ReadU32(4) == kBlankName) {
        FolderDotEntry entry;
        ReadFully(reader, 0, entry.data(), entry.size());
        m_folderSectors.push_back(sector);
        m_folderEntries.push_back(entry);
        progress.FatFoldersFound = static_cast<uint32_t>(m_folderSectors.size());
        if (debug)
            theLog.Printf("(%llu) FAT folder", static_cast<LogArgument>(sector));
        return;
    }
    const FileType* type = nullptr;
    std::wstring extension;
    theFileTypes.DetectType(reader, &type, &extension);
    if (type == nullptr)
        return;
    if (debug)
        theLog.PrintfW(L"(%llu) File type: %ls", static_cast<LogArgument>(sector), type->Description.c_str());
    reader.SetView(sector * kSectorSize, kViewBytes, m_diskSize);
    const uint32_t viewLength = reader.GetViewLength();
    RawFileRecord file;
    file.Position = sector;
    file.Type = type;
    file.Size = ListedRawFileSize(DetectFileSize(*type, reader, &m_sizeSearches), viewLength,
                                  progress.DefaultSizeOfDeletedFileMB * 1048576u,
                                  (SectorCount() - sector) * kSectorSize);
    file.Extension = extension;
    m_rawFiles.push_back(std::move(file));
    progress.FilesFound = progress.FilesFound + 1;
}

void CPhysicalSearch::ExamineBootSector(CDataReader& reader, uint64_t sector)
{
    uint8_t boot[kSectorSize];
    ReadFully(reader, 0, boot, kSectorSize);
    const BootSectorFields fields = ReadBootSectorFields(boot);
    if (!HasRawSearchGeometry(fields))
        return;
    const bool debug = theLog.IsDebugMode();
    if (debug)
        theLog.Printf("(%llu) Boot sector", static_cast<LogArgument>(sector));
    if (!IsRawSearchVolumeKind(fields.FileSystem))
        return;

    FoundVolume volume;
    volume.Kind = VolumeKind();
    volume.DiskNumber = m_entry.DiskNumber;
    volume.StartSector = sector;
    volume.EndSector = sector;
    volume.ImagePath = m_entry.ImagePath;
    ParseFoundBootSector(fields, volume);
    if (debug)
        theLog.Printf(VolumeLogText(volume.FileSystem), static_cast<LogArgument>(sector));
    // A backup boot sector repeats its volume's.
    if (IsKnownVolume(volume))
        return;
    const uint64_t copyOffset = BootSectorCopyOffset(boot, fields);
    if (IsBootSectorCopy(reader, volume, copyOffset)) {
        const uint64_t start = sector - copyOffset;
        // A copy that differs from its volume's own boot sector, met before, still repeats it.
        if (std::any_of(m_volumes.begin(), m_volumes.end(),
                        [start](const FoundVolume& known) { return known.StartSector == start; }))
            return;
        theLog.Printf("Boot sector at sector %llu is a copy: its logical disk starts at sector %llu",
                      static_cast<LogArgument>(sector), static_cast<LogArgument>(start));
        volume.StartSector = start;
        volume.PlacedByCopy = true;
    }
    // Cut at the disk end; a volume of size 0 ends where it starts. A copy belongs to its volume
    // (NTFS keeps it after the sectors it counts).
    const uint64_t first = volume.StartSector;
    const uint64_t sectors = volume.Size / volume.BytesPerSector;
    volume.EndSector = first;
    if (sectors != 0)
        volume.EndSector = first + std::min(sectors - 1, SectorCount() - 1 - first);
    volume.EndSector = std::max(volume.EndSector, sector);
    if (volume.FileSystem == FileSystemKind::FAT32)
        RegisterFat32Root(reader, volume);
    // In ascending order of start: a volume placed by its copy starts before the copy.
    const auto place =
        std::upper_bound(m_volumes.begin(), m_volumes.end(), volume.StartSector,
                         [](uint64_t start, const FoundVolume& known) { return start < known.StartSector; });
    m_volumes.insert(place, std::move(volume));
    m_engine.Progress.LogicalDisksFound = static_cast<uint32_t>(m_volumes.size());
}

bool CPhysicalSearch::IsBootSectorCopy(CDataReader& reader, const FoundVolume& volume, uint64_t copyOffset)
{
    const uint64_t sector = volume.StartSector;
    if (copyOffset == 0 || copyOffset > sector)
        return false;
    const uint64_t start = sector - copyOffset;
    // A partition entry that still stands says where its volume starts.
    const bool copyListed = m_partitionStarts.count(start) != 0;
    const bool sectorListed = m_partitionStarts.count(sector) != 0;
    if (copyListed != sectorListed)
        return copyListed;
    // Otherwise the volume's own structures do: its FAT, or its $MFT.
    return HoldsVolumeStructures(reader, volume, start) && !HoldsVolumeStructures(reader, volume, sector);
}

bool CPhysicalSearch::HoldsVolumeStructures(CDataReader& reader, const FoundVolume& volume, uint64_t start)
{
    uint64_t offset = 0;
    if (volume.FileSystem == FileSystemKind::NTFS) {
        if (volume.MftCluster > SectorCount() / volume.SectorsPerCluster)
            return false;
        offset = volume.MftCluster * volume.SectorsPerCluster;
    } else {
        offset = volume.ReservedSectors;
    }
    if (offset >= SectorCount() - start)
        return false;
    uint8_t first[kSectorSize];
    reader.SetView((start + offset) * kSectorSize, kSectorSize, m_diskSize);
    ReadFully(reader, 0, first, kSectorSize);
    return volume.FileSystem == FileSystemKind::NTFS ? StartsAFileRecord(first)
                                                     : StartsAFat(first, volume.FileSystem);
}

bool CPhysicalSearch::IsKnownVolume(const FoundVolume& volume) const
{
    return std::any_of(m_volumes.begin(), m_volumes.end(), [&](const FoundVolume& known) {
        return known.Size == volume.Size && known.FileSystem == volume.FileSystem &&
               known.SectorsPerCluster == volume.SectorsPerCluster &&
               known.SerialNumber == volume.SerialNumber;
    });
}

void CPhysicalSearch::RegisterFat32Root(CDataReader& reader, FoundVolume& volume)
{
    // A root cluster outside the volume's clusters names no sector.
    const uint32_t root = volume.RootLocation;
    if (root < 2 || root >= volume.ClusterCount)
        return;
    const uint64_t rootSector =
        volume.StartSector + volume.FirstDataSector + uint64_t{root - 2} * volume.SectorsPerCluster;
    if (rootSector >= SectorCount())
        return;
    FolderDotEntry entry;
    reader.SetView(rootSector * kSectorSize, kSectorSize, m_diskSize);
    ReadFully(reader, 0, entry.data(), entry.size());
    // What the first entry of a live root looks like: a long-name part, or an entry whose bytes 12
    // and 13 are zero (a volume label).
    const bool looksLikeEntry = (entry[11] == 0x0F && entry[12] == 0) || (entry[12] == 0 && entry[13] == 0);
    if (!looksLikeEntry)
        return;
    volume.FolderEntries.push_back(entry);
    volume.FolderClusters.push_back(root);
}
