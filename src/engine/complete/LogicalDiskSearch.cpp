#include "engine/complete/LogicalDiskSearch.h"

#include <cctype>

#include "engine/SearchEngine.h"
#include "engine/complete/CompleteSearchTypes.h"
#include "engine/complete/LostFolderTree.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"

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
        CLostFolderTree tree(m_engine, m_disk,
                             fileSystem == FileSystemKind::FAT32 || fileSystem == FileSystemKind::NTFS,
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
    // FAT12 volume, which the drive list offers as FAT16, gets the raw pass only.
    const bool rawPassOnly = m_disk.GetFileSystem() == FileSystemKind::FAT12;
    if (!CSearchEngine::IsSearchableFileSystem(m_disk.GetFileSystem()) && !rawPassOnly) {
        theLog.Printf("Unknown file system (%x) of logical disk %c:",
                      static_cast<unsigned>(m_disk.GetFileSystem()), m_letter != 0 ? m_letter : '?');
        return -3;
    }
    progress.TargetKind = m_source.Kind;
    if (m_source.Kind == DiskSourceKind::LogicalDiskImage)
        progress.SetImagePath(m_source.ImagePath);
    else
        progress.DriveLetter = m_letter;
    m_engine.ClaimedClusters.Allocate(m_disk);
    m_rawPass.emplace(m_engine, m_disk, m_fatWalk.VisitedFolders());
    // Its table and folders are not read: nothing claims a cluster or marks a folder seen.
    if (rawPassOnly)
        return 0;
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
    for (size_t k = 0; k < m_found.FolderClusters.size(); ++k) {
        if (progress.IsCancelled())
            break;
        progress.Position = k;
        const uint32_t cluster = m_found.FolderClusters[k];
        // One damaged folder costs only itself.
        try {
            if (CLostFolderTree::ReadFolder(m_disk, cluster, folderBytes, unreadable))
                tree.AddFolder(cluster, m_found.FolderEntries[k].data(), folderBytes.data(),
                               static_cast<uint32_t>(folderBytes.size()), false, k, std::move(unreadable));
        } catch (...) {
            theLog.Printf("Internal error: cluster number %u", cluster);
        }
        progress.Position = k + 1;
    }
    tree.AttachUnreachedFolders();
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
