#include "engine/complete/PhysicalSearch.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "disk/PhysicalDisk.h"
#include "engine/SearchEngine.h"
#include "engine/complete/FoundBootSector.h"
#include "engine/complete/RawFileSizer.h"
#include "engine/complete/VolumeBlockReader.h"
#include "formats/FileType.h"
#include "formats/detect/DetectFileType.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"

namespace {

// The raw pass reads the disk in blocks of 1 MiB, as a volume's raw pass reads its clusters; each
// carries the bytes after its last sector that the signature test looks at.
constexpr uint64_t kBlockSectors = 2048;
constexpr uint64_t kBlockTail = (MayDetectFileTypeBytes + 511) / 512 * 512;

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

CPhysicalSearch::~CPhysicalSearch() = default;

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
    // analyses it, until a further stop. A first stop during the analysis is taken the same way: the
    // analysis goes on, and only a further stop ends it. The stop is given back at the end.
    const bool readingStopped = progress.IsCancelled() && progress.TakeStop();
    if (readingStopped)
        theLog.Printf("Raw search stopped at sector %llu",
                      static_cast<LogArgument>(progress.Position.load()));
    struct StopGivenBack
    {
        SearchProgress& Progress;
        ~StopGivenBack() { Progress.GiveBackStop(); }
    } atTheEnd{progress};
    progress.TakeFirstStopAsAsked();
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
    m_diskSize = disk.GetSize();
    for (const DiskSource& partition : disk.GetPartitions())
        m_partitionStarts.insert(partition.StartSector);
    progress.Total = SectorCount();
    const bool scanned = ScanBlocks(disk);
    m_sizes.reset();
    m_window.reset();
    m_handle = -1;
    if (!scanned) {
        result = -2;
        return false;
    }
    m_engine.NoteUnreadableSectors(WholeDiskSource(m_entry.Size), disk);
    return true;
}

bool CPhysicalSearch::ScanBlocks(CPhysicalDisk& disk)
{
    SearchProgress& progress = m_engine.Progress;
    const uint64_t total = SectorCount();
    m_handle = disk.GetHandle();
    // The sectors are the clusters of a volume as large as the disk, numbered from 0.
    m_sectors = ClusterGeometry{};
    m_sectors.End = total;
    m_sectors.ClusterBytes = kSectorSize;
    m_sectors.VolumeBytes = m_diskSize;
    // Each block holds whole sectors and the bytes after its last one that the signature test
    // looks at. What cannot be read, and whatever lies past the disk, reads as the data reader's
    // filler, as content detection would see it.
    const uint64_t stride = kBlockSectors * kSectorSize;
    // Declared before the reader, whose threads use it until the reader has stopped them.
    std::unique_ptr<CRawBlockDetector> detector;
    std::unique_ptr<CVolumeBlockReader> blocks;
    try {
        blocks = std::make_unique<CVolumeBlockReader>(
            m_handle, m_diskSize, stride + kBlockTail, CDataReader::kFiller,
            CVolumeBlockReader::ReadingThreadsForMachine(), &disk.UnreadableRuns(), &progress.CancelFlag);
        if (!blocks->Allocate())
            return false;
        detector = std::make_unique<CRawBlockDetector>(m_handle, m_sectors, kBlockSectors, progress, true);
        detector->Allocate(blocks->SlotCount());
        m_window = CRawBlockDetector::NewWindow();
        m_sizes = std::make_unique<CRawFileSizer>(m_handle, m_diskSize);
    } catch (const std::bad_alloc&) {
        blocks.reset();
        return false;
    }
    blocks->Start(0, stride, stride + kBlockTail, (total + kBlockSectors - 1) / kBlockSectors,
                  detector.get());
    for (uint64_t sector = 0; sector < total && !progress.IsCancelled();) {
        const uint64_t count = std::min(kBlockSectors, total - sector);
        const uint8_t* bytes = blocks->Next();
        if (bytes == nullptr)
            break;
        const RawBlock block{bytes, sector * kSectorSize, blocks->KnownBytes()};
        m_sizes->Take(m_rawFiles, block.Start, bytes, block.Known, block.Start + stride,
                      sector + count < total);
        if (m_engine.RawPassBlockTaken)
            m_engine.RawPassBlockTaken(block.Start, count * kSectorSize);
        const std::vector<DetectedCluster>& detected = detector->Detected(blocks->Slot());
        auto named = detected.begin();
        for (uint64_t i = 0; i < count; ++i, ++sector) {
            // Read by the interface only for display: no ordering needed.
            progress.Position.store(sector, std::memory_order_relaxed);
            if (progress.IsCancelled())
                break;
            const DetectedCluster* at = nullptr;
            if (named != detected.end() && named->Index == i)
                at = &*named++;
            try {
                ExamineSector(block, sector, at);
            } catch (...) {
                theLog.Printf("Internal error: sector number %llu", static_cast<LogArgument>(sector));
            }
        }
    }
    // The files still waiting for blocks that did not come are sized by reading: a stopped pass's
    // files are analysed and shown as well.
    m_sizes->Finish(m_rawFiles);
    return true;
}

void CPhysicalSearch::ExamineSector(const RawBlock& block, uint64_t sector, const DetectedCluster* named)
{
    const uint8_t* bytes = block.Bytes + (sector * kSectorSize - block.Start);
    if (CRawBlockDetector::EndsInBootSignature(bytes)) {
        CDataReader reader;
        CRawBlockDetector::OpenAt(reader, m_handle, m_sectors, block, sector, *m_window);
        ExamineBootSector(reader, sector);
        return;
    }
    if (CRawBlockDetector::IsFolderStart(bytes)) {
        FolderDotEntry entry;
        std::copy_n(bytes, entry.size(), entry.begin());
        m_folderSectors.push_back(sector);
        m_folderEntries.push_back(entry);
        m_engine.Progress.FatFoldersFound = static_cast<uint32_t>(m_folderSectors.size());
        if (theLog.IsDebugMode())
            theLog.Printf("(%llu) FAT folder", static_cast<LogArgument>(sector));
        return;
    }
    if (named == nullptr)
        return;
    if (named->Failed)
        theLog.Printf("Internal error: sector number %llu", static_cast<LogArgument>(sector));
    else
        AddFile(block, sector, *named);
}

void CPhysicalSearch::AddFile(const RawBlock& block, uint64_t sector, const DetectedCluster& named)
{
    if (theLog.IsDebugMode())
        theLog.PrintfW(L"(%llu) File type: %ls", static_cast<LogArgument>(sector),
                       named.Type->Description.c_str());
    RawFileRecord file;
    file.Position = sector;
    file.Type = named.Type;
    file.Extension = named.Extension;
    m_rawFiles.push_back(std::move(file));
    // Sized from its first byte on, little-endian, from the blocks as they come: no byte is read
    // twice for an end marker.
    CDataReader reader;
    CRawBlockDetector::OpenAt(reader, m_handle, m_sectors, block, sector, *m_window);
    SearchProgress& progress = m_engine.Progress;
    m_sizes->Size(m_rawFiles, m_rawFiles.size() - 1, reader, progress.DefaultSizeOfDeletedFileMB * 1048576u,
                  (SectorCount() - sector) * kSectorSize);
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
    uint64_t copyOffset = BootSectorCopyOffset(boot, fields);
    // A FAT32 sector whose copy field names no place may still be a copy, at the usual place: the
    // volume's structures tell. Where no FAT lies where it says, counted from either sector, no volume
    // is shown rather than one shifted against its clusters.
    const bool unnamedCopyPlace = NamesNoFat32CopyPlace(fields);
    if (unnamedCopyPlace)
        copyOffset = kUsualFat32BootCopySector;
    const bool isCopy = IsBootSectorCopy(reader, volume, copyOffset);
    if (!isCopy && unnamedCopyPlace && m_partitionStarts.count(sector) == 0 &&
        !HoldsVolumeStructures(reader, volume, sector)) {
        theLog.Printf(
            "Boot sector at sector %llu names no place for its copy, and no FAT lies where it says, "
            "counted from it or from 6 sectors before it: it is passed over",
            static_cast<LogArgument>(sector));
        return;
    }
    if (isCopy) {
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
