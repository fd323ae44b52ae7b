#include <algorithm>

#include "disk/LogicalDisk.h"
#include "engine/NtfsInUseBitmap.h"
#include "engine/SearchEngine.h"
#include "engine/complete/LostFolderTree.h"
#include "engine/complete/PhysicalSearch.h"
#include "engine/fast/NtfsFastSearch.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

namespace {

using LogArgument = unsigned long long;

bool IsFat(FileSystemKind kind)
{
    return kind == FileSystemKind::FAT16 || kind == FileSystemKind::FAT32;
}

// A FAT volume's files begin at its clusters, and it writes a lost file from the cluster the file
// starts at: a signature inside a cluster is no file of the volume (it stays the disk's, written
// from its own sector).
bool StartsAFatCluster(const FoundVolume& volume, uint64_t sector)
{
    const uint64_t dataStart = volume.StartSector + volume.FirstDataSector;
    return sector >= dataStart && volume.SectorsPerCluster != 0 &&
           (sector - dataStart) % volume.SectorsPerCluster == 0;
}

// The "$Bitmap" file's record.
constexpr uint64_t kNtfsBitmapRecord = 6;

std::wstring LostFilesPath(int32_t diskNumber)
{
    return L"Disk" + std::to_wstring(diskNumber) + L":\\";
}

} // namespace

void CPhysicalSearch::BeginAnalysisStage(SearchStage stage, const char* logLine, uint64_t total)
{
    NextTarget();
    theLog.Printf("%s", logLine);
    m_engine.Progress.Total = total;
    m_engine.Progress.Position = 0;
    m_engine.AnnounceStage(stage);
}

void CPhysicalSearch::AssignFound()
{
    BeginAnalysisStage(SearchStage::AnalyzeFoundData1, "Analyzing found data (1)",
                       m_folderSectors.size() + m_rawFiles.size());
    Assign();
}

void CPhysicalSearch::Assign()
{
    SearchProgress& progress = m_engine.Progress;
    m_assigned = true;
    MarkOverlaps();

    // The volumes stand in ascending order of their start, so none after the first one that starts
    // past a sector can hold it. Copies of a boot sector make volumes that overlap, each placing the
    // same sectors at other clusters: each folder and file goes to one volume only.
    for (size_t k = 0; k < m_folderSectors.size(); ++k) {
        const size_t home = FolderHome(m_folderSectors[k], m_folderEntries[k]);
        if (home < m_volumes.size()) {
            FoundVolume& volume = m_volumes[home];
            volume.FolderEntries.push_back(m_folderEntries[k]);
            volume.FolderClusters.push_back(static_cast<uint32_t>(ClusterOf(volume, m_folderSectors[k])));
            ++volume.FoundFolderCount;
        }
        progress.Position = progress.Position + 1;
    }
    for (size_t n = 0; n < m_rawFiles.size(); ++n) {
        const size_t home = FileHome(m_rawFiles[n]);
        if (home < m_volumes.size()) {
            FoundVolume& volume = m_volumes[home];
            volume.Files.push_back(n);
            // A FAT volume writes its lost files from its own clusters, which end with it.
            const uint64_t sector = m_rawFiles[n].Position;
            if (IsFat(volume.FileSystem))
                m_rawFiles[n].Size = static_cast<uint32_t>(
                    std::min<uint64_t>(m_rawFiles[n].Size, (volume.EndSector + 1 - sector) * kSectorSize));
        } else {
            m_leftovers.push_back(n);
        }
        progress.Position = progress.Position + 1;
    }
}

void CPhysicalSearch::MarkOverlaps()
{
    // In ascending order of start, a volume shares sectors with an earlier one when it starts at or
    // before the farthest end so far, and with a later one when the next one starts at or before its end.
    uint64_t farthestEnd = 0;
    for (size_t v = 0; v < m_volumes.size(); ++v) {
        FoundVolume& volume = m_volumes[v];
        volume.Overlaps = (v > 0 && volume.StartSector <= farthestEnd) ||
                          (v + 1 < m_volumes.size() && m_volumes[v + 1].StartSector <= volume.EndSector);
        farthestEnd = std::max(farthestEnd, volume.EndSector);
    }
}

size_t CPhysicalSearch::FolderHome(uint64_t sector, const FolderDotEntry& dot) const
{
    // A folder's "." entry names its own cluster: the volume whose numbering agrees is the one it
    // belongs to; failing that, one where it starts a cluster; then the innermost (the last to start).
    size_t home = m_volumes.size();
    int homeRank = -1;
    for (size_t v = 0; v < m_volumes.size() && m_volumes[v].StartSector <= sector; ++v) {
        const FoundVolume& volume = m_volumes[v];
        if (!IsFat(volume.FileSystem) || volume.StartSector + volume.FirstDataSector > sector ||
            volume.EndSector < sector)
            continue;
        const uint64_t cluster = ClusterOf(volume, sector);
        if (cluster > UINT32_MAX)
            continue;
        uint32_t named = uint32_t{dot[26]} | uint32_t{dot[27]} << 8;
        if (volume.FileSystem == FileSystemKind::FAT32)
            named |= (uint32_t{dot[20]} | uint32_t{dot[21]} << 8) << 16;
        const int rank = (named == cluster ? 2 : 0) + (StartsAFatCluster(volume, sector) ? 1 : 0);
        if (rank >= homeRank) {
            home = v;
            homeRank = rank;
        }
    }
    return home;
}

size_t CPhysicalSearch::FileHome(const RawFileRecord& file) const
{
    // The innermost volume (the last to start) that holds the file whole; when none does, the one
    // that holds most of it, the outermost of those.
    const uint64_t sector = file.Position;
    const uint64_t last = sector + (std::max<uint64_t>(file.Size, 1) + kSectorSize - 1) / kSectorSize - 1;
    size_t home = m_volumes.size();
    bool homeWhole = false;
    for (size_t v = 0; v < m_volumes.size() && m_volumes[v].StartSector <= sector; ++v) {
        const FoundVolume& volume = m_volumes[v];
        if (volume.StartSector == sector || volume.EndSector < sector ||
            (IsFat(volume.FileSystem) && !StartsAFatCluster(volume, sector)))
            continue;
        const bool whole = last <= volume.EndSector;
        if (home == m_volumes.size() || whole ||
            (!homeWhole && volume.EndSector > m_volumes[home].EndSector)) {
            home = v;
            homeWhole = whole;
        }
    }
    return home;
}

void CPhysicalSearch::AnalyzeVolumes()
{
    BeginAnalysisStage(SearchStage::AnalyzeFoundData2, "Analyzing found data (2)", m_volumes.size());
    SearchProgress& progress = m_engine.Progress;
    for (size_t n = 0; n < m_volumes.size() && !progress.IsCancelled(); ++n) {
        FoundVolume& volume = m_volumes[n];
        const uint8_t level = theLog.IndentLevel;
        try {
            AnalyzeVolume(volume);
            // A volume stopped midway may not have reported its files.
            if (!progress.IsCancelled())
                for (size_t file : volume.Files)
                    m_settled[file] = 1;
        } catch (...) {
            theLog.IndentLevel = level;
            theLog.Printf("Internal error: logical disk number %zu, physical disk %d, sector number %llu", n,
                          volume.DiskNumber, static_cast<LogArgument>(volume.StartSector));
            GiveUpUnshownFiles(volume);
        }
        progress.Position = n + 1;
    }
}

void CPhysicalSearch::GiveUpUnshownFiles(const FoundVolume& volume)
{
    // A file the volume may or may not have shown is shown again rather than lost.
    for (size_t file : volume.Files)
        if (!m_reported[file] && !m_rawFiles[file].Settled &&
            std::find(m_leftovers.begin(), m_leftovers.end(), file) == m_leftovers.end())
            m_leftovers.push_back(file);
}

void CPhysicalSearch::AnalyzeVolume(FoundVolume& volume)
{
    if (IsFat(volume.FileSystem)) {
        // A volume that cannot be searched gives up its files, as an NTFS volume does.
        if (AnalyzeFatFolders(volume) < 0)
            m_leftovers.insert(m_leftovers.end(), volume.Files.begin(), volume.Files.end());
    } else if (volume.FileSystem == FileSystemKind::NTFS) {
        AnalyzeNtfsVolume(volume);
    }
}

void CPhysicalSearch::AnalyzeNtfsVolume(FoundVolume& volume)
{
    const DiskSource source = VolumeSource(volume);
    CLogicalDisk disk;
    const bool opened = disk.Open(source) == 0 && disk.GetFileSystem() == FileSystemKind::NTFS;
    if (!opened)
        theLog.Printf("Could not open logical disk at sector %llu on physical disk %d",
                      static_cast<LogArgument>(volume.StartSector), volume.DiskNumber);
    if (opened) {
        // The boot sector may claim more than the disk holds; nothing of the volume lies past it,
        // and the claimed-cluster bitmap is sized from what does.
        disk.Size = std::min(disk.Size, (volume.EndSector - volume.StartSector + 1) * kSectorSize);
        m_engine.ClaimedClusters.Allocate(disk);
        CNtfsFastSearch(m_engine, disk).Run();
        // A scan cut short has not claimed all it would: none of the volume's files is known lost.
        // The clusters it did claim are of files it knows, which it has shown if they are deleted.
        if (m_engine.Progress.IsCancelled()) {
            m_cutShortVolume = &volume;
            disk.Close();
            return;
        }
    }
    for (size_t file : volume.Files) {
        const uint64_t cluster = (m_rawFiles[file].Position - volume.StartSector) / volume.SectorsPerCluster;
        const bool claimed = opened && cluster <= UINT32_MAX &&
                             m_engine.ClaimedClusters.IsMarked(static_cast<uint32_t>(cluster));
        if (!claimed)
            m_leftovers.push_back(file);
        else
            // A file of the volume's own, which its scan has shown if it is deleted.
            --m_engine.Progress.FilesFound;
    }
    m_engine.NoteUnreadableSectors(WholeDiskSource(m_entry.Size), disk);
    disk.Close();
}

void CPhysicalSearch::ReportLeftovers()
{
    if (m_leftovers.empty())
        return;
    ReportLostFilesFolder();
    BeginAnalysisStage(SearchStage::AnalyzeFoundData3, "Analyzing found data (3)", m_leftovers.size());
    SearchProgress& progress = m_engine.Progress;
    for (size_t n = 0; n < m_leftovers.size() && !progress.IsCancelled(); ++n) {
        ReportDiskLostFile(m_leftovers[n], n);
        progress.Position = n + 1;
    }
}

void CPhysicalSearch::ReportFoundBeforeTheStop()
{
    // Stopped in the raw pass: the files found so far go to the volumes found so far (a volume's
    // boot sector comes before its files).
    if (!m_assigned) {
        const uint64_t position = m_engine.Progress.Position.load();
        Assign();
        m_engine.Progress.Position = position;
    }
    std::vector<uint8_t> leftover(m_rawFiles.size(), 0);
    for (size_t file : m_leftovers)
        leftover[file] = 1;
    std::vector<uint8_t> inVolume(m_rawFiles.size(), 0);
    for (const FoundVolume& volume : m_volumes)
        for (size_t file : volume.Files)
            inVolume[file] = 1;
    std::vector<size_t> unreported;
    for (size_t n = 0; n < m_rawFiles.size(); ++n)
        if (!m_reported[n] && (leftover[n] || !inVolume[n]))
            unreported.push_back(n);
    // Whether a file of a volume not searched to its end is a known file of it, live or claimed, or
    // lost is not known: it is not shown, and no longer counted as found. Beside the disk the windows
    // count those that a search to the end would have shown.
    size_t withheld = 0;
    for (const FoundVolume& volume : m_volumes) {
        std::vector<size_t> unsettled;
        for (size_t file : volume.Files)
            if (!m_reported[file] && !leftover[file] && !m_settled[file] && !m_rawFiles[file].Settled)
                unsettled.push_back(file);
        const uint32_t found = m_engine.Progress.FilesFound.load();
        m_engine.Progress.FilesFound =
            found - static_cast<uint32_t>(std::min<uint64_t>(found, unsettled.size()));
        withheld += WouldHaveShown(volume, unsettled);
    }
    if (withheld != 0) {
        theLog.Printf("Files found in volumes not searched before the stop, not shown (%zu)", withheld);
        // The windows say so beside the disk, as the log does.
        if (m_engine.CurrentResultSet)
            m_engine.CurrentResultSet->NoteFilesNotShown(WholeDiskSource(m_entry.Size), withheld);
    }
    if (unreported.empty())
        return;
    theLog.Printf("Adding files found before the search was stopped (%zu)", unreported.size());
    ReportLostFilesFolder();
    for (size_t n = 0; n < unreported.size(); ++n)
        ReportDiskLostFile(unreported[n], n);
}

size_t CPhysicalSearch::WouldHaveShown(const FoundVolume& volume, const std::vector<size_t>& files)
{
    // A FAT volume's tree shows its live files beside its deleted ones, and its lost files below its
    // "[Lost Files]": each of its files would have been shown.
    if (IsFat(volume.FileSystem) || files.empty())
        return files.size();
    if (volume.FileSystem != FileSystemKind::NTFS)
        return 0;
    // An NTFS scan shows deleted files only, and the rest of its volume's files are lost files of the
    // disk. A cluster its scan claimed before the stop is a file it knows (shown when deleted); one
    // its "$Bitmap" marks in use is a live file's. The rest are deleted or lost: they would have been
    // shown.
    const CNtfsInUseBitmap inUse = LoadInUseBitmap(volume);
    const bool claimedHere = m_cutShortVolume == &volume && m_engine.ClaimedClusters.IsAllocated();
    size_t shown = 0;
    for (size_t file : files) {
        const uint64_t cluster = (m_rawFiles[file].Position - volume.StartSector) / volume.SectorsPerCluster;
        const bool claimed = claimedHere && cluster <= UINT32_MAX &&
                             m_engine.ClaimedClusters.IsMarked(static_cast<uint32_t>(cluster));
        if (!claimed && !inUse.IsClusterInUse(cluster))
            ++shown;
    }
    return shown;
}

CNtfsInUseBitmap CPhysicalSearch::LoadInUseBitmap(const FoundVolume& volume) const
{
    CNtfsInUseBitmap inUse;
    // After the stop only a small read: a bitmap larger than this (a volume of some hundreds of GiB)
    // is not read, and the volume's files are all counted.
    constexpr uint64_t kLargestBitmapRead = 16u << 20;
    if (volume.SectorsPerCluster == 0 || volume.ClusterCount / 8 > kLargestBitmapRead)
        return inUse;
    CLogicalDisk disk;
    if (disk.Open(VolumeSource(volume)) != 0 || disk.GetFileSystem() != FileSystemKind::NTFS)
        return inUse;
    std::vector<uint8_t> record(std::max<uint32_t>(disk.MftRecordSize, 1024));
    CMFTEntry entry(&disk);
    const std::atomic<int32_t> noStop{0};
    if (disk.ReadMFTEntry(record.data(), kNtfsBitmapRecord, false) == 0 &&
        entry.Parse(record.data(), kNtfsBitmapRecord, false) == 0 && entry.GetFileName() == L"$Bitmap")
        inUse.Load(entry, noStop, disk.ClusterCount);
    disk.Close();
    return inUse;
}

void CPhysicalSearch::ReportDiskLostFile(size_t file, size_t index)
{
    const RawFileRecord& record = m_rawFiles[file];
    CLostFolderTree::ReportLostFile(m_engine, record, LostFilesFolderPath(LostFilesPath(m_entry.DiskNumber)),
                                    record.Position, FileSystemKind::FAT32, index);
    m_reported[file] = 1;
}

void CPhysicalSearch::ReportLostFilesFolder()
{
    if (m_lostFilesFolderReported)
        return;
    m_lostFilesFolderReported = true;
    const int32_t sourceIndex = m_engine.ScannedSources.Append(WholeDiskSource(m_diskSize));

    FoundItem folder;
    folder.Name = LostFilesFolderName;
    folder.FolderPath = LostFilesPath(m_entry.DiskNumber);
    folder.Deleted = true;
    folder.IsFolder = true;
    folder.ItemKind = FoundItemKind::LostFilesFolder;
    folder.FirstCluster = ~uint64_t{0};
    folder.Status = RecoveryStatus::Unknown;
    folder.TimeFormat = FileSystemKind::FAT32;
    folder.SourceIndex = sourceIndex;
    m_engine.ReportItem(folder);
}
