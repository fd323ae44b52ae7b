#include "engine/complete/LogicalDiskSearch.h"

#include <array>
#include <cctype>
#include <string>

#include "engine/SearchEngine.h"
#include "engine/complete/CompleteSearchTypes.h"
#include "engine/complete/LostFatLayout.h"
#include "engine/complete/LostFolderTree.h"
#include "filesystems/FatFolderReader.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"
#include "platform/ErrorText.h"

namespace {

// "Scanning logical disk C: (Raw Search)" or, for an image, the image's path.
void LogPass(const DiskSource& source, char letter, const char* pass)
{
    if (source.Kind == DiskSourceKind::LogicalDiskImage)
        theLog.PrintfW(L"Scanning image of logical disk \"%ls\" (%s)", source.ImagePath.c_str(), pass);
    else
        theLog.Printf("Scanning logical disk %c: (%s)", letter, pass);
}

} // namespace

CLogicalDiskSearch::CLogicalDiskSearch(CSearchEngine& engine, const DiskSource& source)
    : m_engine(engine), m_source(source),
      m_letter(static_cast<char>(std::toupper(static_cast<unsigned char>(source.DriveLetter)))),
      m_fatWalk(engine, m_disk), m_ntfsScan(engine, m_disk)
{
    m_disk.SetStopFlag(&engine.Progress.CancelFlag);
}

int32_t CLogicalDiskSearch::Run()
{
    const int32_t result = Search();
    // The raw pass's reading threads may still be reading ahead after a stop: they end before the
    // volume is closed, or they would read a closed descriptor, or one that another open reused.
    // (A search left by an exception ends them first too: they are declared after the disk.)
    m_rawThread.reset();
    m_rawPass.reset();
    if (m_engine.VolumeClosing)
        m_engine.VolumeClosing();
    m_engine.NoteUnreadableSectors(m_source, m_disk);
    m_disk.Close();
    return result;
}

int32_t CLogicalDiskSearch::Search()
{
    SearchProgress& progress = m_engine.Progress;
    if (!CSearchEngine::IsSearchableFileSystem(m_source.FileSystem)) {
        m_engine.PassOverUnsearchable(m_source);
        return -3;
    }
    if (const int32_t result = ScanKnownFiles(); result != 0)
        return result;
    if (progress.IsCancelled())
        return 0;
    if (!ScanClusters())
        return -5;
    if (!progress.IsCancelled()) {
        const FileSystemKind fileSystem = m_disk.GetFileSystem();
        // Folders found on a volume without its boot sector may be FAT32 ones; a FAT16 entry's
        // high word is 0.
        CLostFolderTree tree(m_engine, m_disk,
                             fileSystem == FileSystemKind::FAT32 || fileSystem == FileSystemKind::NTFS ||
                                 m_withoutBootSector,
                             &m_found.Files, &m_found.FileMap);
        RebuildFolders(tree);
        if (!progress.IsCancelled())
            ReportFound(tree);
    }
    // The fast pass had ended by the raw pass's end: what it claimed is final, and the files kept
    // are those the search counted.
    if (progress.IsCancelled())
        ReportFoundBeforeTheStop();
    return 0;
}

int32_t CLogicalDiskSearch::ScanKnownFiles()
{
    SearchProgress& progress = m_engine.Progress;
    LogPass(m_source, m_letter, "Fast Search");
    CLogIndent passIndent;
    if (m_disk.Open(m_source) != 0) {
        theLog.Printf("Could not open logical disk");
        m_engine.NoteUnreadableSource(m_source, m_disk.OpenError());
        return -4;
    }
    // The scanner follows what the volume says it is now, whatever the selection remembered. A
    // FAT12 volume, which the drive list offers as FAT16, gets the raw pass only; so does a volume
    // that no boot sector (nor a copy of one) describes any more: its sectors are searched by their
    // content.
    m_withoutBootSector = m_disk.GetFileSystem() == FileSystemKind::Unknown;
    const bool rawPassOnly = m_disk.GetFileSystem() == FileSystemKind::FAT12 || m_withoutBootSector;
    if (!CSearchEngine::IsSearchableFileSystem(m_disk.GetFileSystem()) && !rawPassOnly) {
        theLog.Printf("Unknown file system (%x) of logical disk %c:",
                      static_cast<unsigned>(m_disk.GetFileSystem()), m_letter != 0 ? m_letter : '?');
        return -3;
    }
    if (m_withoutBootSector)
        LogWithoutBootSector();
    progress.TargetKind = m_source.Kind;
    if (m_source.Kind == DiskSourceKind::LogicalDiskImage)
        progress.SetImagePath(m_source.ImagePath);
    else
        progress.DriveLetter = m_letter;
    m_engine.ClaimedClusters.Allocate(m_disk);
    m_rawPass.emplace(m_engine, m_disk, m_fatWalk.VisitedFolders());
    // Its table and folders are not read: nothing claims a cluster or marks a folder seen. No fast
    // pass names the volume as the source its finds are read back from: it is named here.
    if (rawPassOnly) {
        DiskSource opened;
        m_disk.GetSource(opened);
        m_engine.ScannedSources.Append(opened);
        return 0;
    }
    StartRawPassBeside();
    if (m_engine.FastPassStarting)
        m_engine.FastPassStarting();
    if (m_disk.GetFileSystem() == FileSystemKind::NTFS) {
        m_engine.AnnounceStage(SearchStage::NtfsDiskScan);
        m_ntfsScan.Run();
    } else {
        m_engine.AnnounceStage(SearchStage::FatDiskScan);
        m_fatWalk.Run();
    }
    return 0;
}

// The raw pass reads the volume while the fast pass walks it. In debug mode the passes keep their
// order, so that the log reads as they ran; without its buffers or a thread of its own, the raw
// pass runs after the fast pass.
void CLogicalDiskSearch::StartRawPassBeside()
{
    if (theLog.IsDebugMode() || !m_rawPass->Allocate())
        return;
    m_rawThread.emplace(*m_rawPass, m_found);
    if (!m_rawThread->Start())
        m_rawThread.reset();
}

bool CLogicalDiskSearch::ScanClusters()
{
    SearchProgress& progress = m_engine.Progress;
    ++progress.TargetIndex;
    LogPass(m_source, m_letter, "Raw Search");
    CLogIndent passIndent;
    const bool beside = m_rawThread.has_value();
    if (!beside && !m_rawPass->Allocate())
        return false;
    progress.Total = m_rawPass->Geometry().End;
    progress.Position = m_rawPass->Position();
    m_engine.AnnounceStage(SearchStage::RawScan);
    if (beside)
        m_rawThread->FinishAfterFastPass();
    else
        m_rawPass->Run(m_found);
    if (progress.IsCancelled())
        return true;
    progress.Position = progress.Total.load();
    if (theLog.IsDebugMode()) {
        theLog.Printf("FAT folders found = %zu", m_found.FolderClusters.size());
        theLog.Printf("Deleted files found = %zu", m_found.Files.size());
    }
    return true;
}

// Each found folder is read, parsed and linked below its parent or "[Lost Files]".
void CLogicalDiskSearch::RebuildFolders(CLostFolderTree& tree)
{
    SearchProgress& progress = m_engine.Progress;
    ++progress.TargetIndex;
    progress.Total = m_found.FolderClusters.size();
    progress.Position = 0;
    m_engine.AnnounceStage(SearchStage::AnalyzeFoundData1);
    theLog.Printf("Analyzing found data (1)");
    CLogIndent stepIndent;
    theLog.Printf("Analyzing found FAT folders (%zu)", m_found.FolderClusters.size());
    std::vector<uint8_t> folderBytes;
    std::vector<UnreadableRun> unreadable;
    LostFatLayout layout;
    if (m_withoutBootSector && !m_found.FolderClusters.empty()) {
        layout = GuessLayout();
        if (layout.IsKnown()) {
            theLog.Printf(
                "The folders found lie as on a FAT volume of %u sectors per cluster whose cluster 2 "
                "is sector %llu",
                layout.SectorsPerCluster, static_cast<unsigned long long>(layout.DataSector));
        } else {
            // Without where their clusters lie, their entries would name the wrong sectors.
            theLog.Printf("Where the clusters of the folders found lie is not known: they are not rebuilt");
        }
    }
    const bool rebuild = !m_withoutBootSector || layout.IsKnown();
    for (size_t k = 0; rebuild && k < m_found.FolderClusters.size(); ++k) {
        if (progress.IsCancelled())
            break;
        progress.Position = k;
        const uint32_t cluster = m_found.FolderClusters[k];
        // One damaged folder costs only itself.
        try {
            if (CLostFolderTree::ReadFolder(m_disk, cluster, folderBytes, unreadable)) {
                std::array<uint8_t, 32> dotEntry = m_found.FolderEntries[k];
                // On a volume read sector by sector, every cluster an entry names becomes its sector.
                if (m_withoutBootSector) {
                    PlaceEntriesAtSectors(folderBytes.data(), folderBytes.size(), layout);
                    PlaceEntriesAtSectors(dotEntry.data(), dotEntry.size(), layout);
                }
                tree.AddFolder(cluster, dotEntry.data(), folderBytes.data(),
                               static_cast<uint32_t>(folderBytes.size()), false, k, std::move(unreadable));
            }
        } catch (...) {
            theLog.Printf("Internal error: cluster number %u", cluster);
        }
        progress.Position = k + 1;
    }
    tree.AttachUnreachedFolders();
}

LostFatLayout CLogicalDiskSearch::GuessLayout()
{
    std::vector<FoundFolderClusters> folders;
    std::vector<uint8_t> folderBytes;
    std::vector<UnreadableRun> unreadable;
    for (size_t k = 0; k < m_found.FolderClusters.size() && !m_engine.Progress.IsCancelled(); ++k) {
        FoundFolderClusters folder;
        folder.Sector = m_found.FolderClusters[k];
        folder.OwnCluster = EntryFirstCluster(m_found.FolderEntries[k].data());
        try {
            if (CLostFolderTree::ReadFolder(m_disk, folder.Sector, folderBytes, unreadable)) {
                std::vector<FatDirEntry> entries;
                CFatFolderReader reader(folderBytes.data(), static_cast<uint32_t>(folderBytes.size()),
                                        FatFolderPlace::Subfolder, &m_disk, true);
                reader.SkipUnreadable(std::move(unreadable));
                reader.ReadEntries(entries);
                for (const FatDirEntry& entry : entries)
                    if ((entry.Attributes & 0x10) == 0)
                        folder.FileClusters.push_back(entry.FirstCluster);
            }
        } catch (...) {
            theLog.Printf("Internal error: cluster number %llu",
                          static_cast<unsigned long long>(folder.Sector));
        }
        folders.push_back(std::move(folder));
    }
    return GuessLostFatLayout(folders,
                              [this](uint64_t sector) { return m_found.FileMap.count(sector) != 0; });
}

void CLogicalDiskSearch::LogWithoutBootSector() const
{
    const int error = m_disk.OpenError();
    const std::string why =
        error != 0 ? "its boot sector could not be read: " + ondrevo::platform::SystemErrorText(error)
                   : std::string("sector 0 holds no FAT or NTFS boot sector, and no copy of one was found");
    if (m_source.Kind == DiskSourceKind::LogicalDiskImage)
        theLog.PrintfW(L"No boot sector of image of logical disk \"%ls\" can be used (%s): its sectors are "
                       L"searched for files and folders by their content",
                       m_source.ImagePath.c_str(), why.c_str());
    else
        theLog.Printf(
            "No boot sector of logical disk %c: can be used (%s): its sectors are searched for files "
            "and folders by their content",
            m_letter, why.c_str());
}

// The rebuilt tree, then the files that no folder entry names.
void CLogicalDiskSearch::ReportFound(CLostFolderTree& tree)
{
    SearchProgress& progress = m_engine.Progress;
    ++progress.TargetIndex;
    size_t lostFiles = 0;
    for (const RawFileRecord& file : m_found.Files)
        lostFiles += file.Merged ? 0 : 1;
    const FatFolderRebuild& rebuild = tree.Rebuild();
    progress.Total = rebuild.Folders.size() + rebuild.FolderEntries + rebuild.FileEntries + lostFiles;
    progress.Position = 0;
    m_engine.AnnounceStage(SearchStage::AnalyzeFoundData2);
    theLog.Printf("Analyzing found data (2)");
    {
        CLogIndent stepIndent;
        theLog.Printf("Processing FAT folders");
        tree.Report(m_disk.GetSourceName() + L":\\", &m_ntfsScan.InUseBitmap());
        m_lostFilesFolderReported = tree.LostFilesFolderReported();
        theLog.Printf("Adding lost files (%zu)", lostFiles);
        const SharedPath lostFilesPath = LostFilesPath();
        for (size_t i = 0; i < m_found.Files.size(); ++i) {
            if (progress.IsCancelled())
                break;
            RawFileRecord& file = m_found.Files[i];
            if (file.Merged)
                continue;
            ReportLostFile(file, i, lostFilesPath);
            ++progress.Position;
        }
    }
    progress.Position = progress.Total.load();
}

SharedPath CLogicalDiskSearch::LostFilesPath() const
{
    return LostFilesFolderPath(m_disk.GetSourceName() + L":\\");
}

void CLogicalDiskSearch::ReportLostFile(RawFileRecord& file, size_t index, const SharedPath& lostFilesPath)
{
    CLostFolderTree::ReportLostFile(m_engine, file, lostFilesPath, file.Position, m_disk.GetFileSystem(),
                                    index);
    file.Settled = true;
}

void CLogicalDiskSearch::ReportFoundBeforeTheStop()
{
    size_t unshown = 0;
    for (const RawFileRecord& file : m_found.Files)
        unshown += file.Settled ? 0 : 1;
    if (unshown == 0)
        return;
    theLog.Printf("Adding files found before the search was stopped (%zu)", unshown);
    if (!m_lostFilesFolderReported)
        CLostFolderTree::ReportLostFilesFolder(m_engine, m_disk, m_disk.GetSourceName() + L":\\");
    m_lostFilesFolderReported = true;
    // A short loop of reports without reading, which the stop does not cut.
    const SharedPath lostFilesPath = LostFilesPath();
    for (size_t i = 0; i < m_found.Files.size(); ++i)
        if (!m_found.Files[i].Settled)
            ReportLostFile(m_found.Files[i], i, lostFilesPath);
}
