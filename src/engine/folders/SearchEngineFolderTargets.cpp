// The folder targets of the searches: each chosen folder's disk is opened by its drive letter and
// searched below that folder. The Recycle Bin and Temporary Internet Files searches have no other
// targets; the wizard puts the bins of every disk, or the browser's cache folder, into the list.
#include <cwctype>

#include "disk/LogicalDisk.h"
#include "engine/SearchEngine.h"
#include "engine/folders/FolderSearch.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"

void CFolderSearch::ScanTarget(const SelectedFolder& folder, uint32_t targetIndex)
{
    theLog.PrintfW(L"Scanning folder \"%ls\"", folder.Path.c_str());
    const CLogIndent targetIndent;
    const wchar_t first = folder.Path.empty() ? L'\0' : static_cast<wchar_t>(std::towupper(folder.Path[0]));
    const char letter = first >= L'A' && first <= L'Z' ? static_cast<char>(first) : '\0';
    CLogicalDisk disk;
    disk.SetStopFlag(&m_engine.Progress.CancelFlag);
    if (disk.Open(letter) != 0) {
        theLog.Printf("Could not open logical disk");
        DiskSource unread;
        unread.DriveLetter = letter;
        m_engine.NoteUnreadableSource(unread, disk.OpenError());
        return;
    }
    DiskSource source;
    disk.GetSource(source);
    m_engine.ScannedSources.Append(source);

    const FileSystemKind fileSystem = disk.GetFileSystem();
    if (fileSystem == FileSystemKind::NTFS || fileSystem == FileSystemKind::FAT16 ||
        fileSystem == FileSystemKind::FAT32) {
        m_engine.Progress.DriveLetter = letter;
        m_engine.Progress.TargetIndex = targetIndex;
        m_engine.Progress.SetCurrentFolder(folder.Path);
        if (fileSystem == FileSystemKind::NTFS) {
            m_engine.AnnounceStage(SearchStage::NtfsFolderScan);
            SearchNtfs(disk, folder.Path);
        } else {
            m_engine.AnnounceStage(SearchStage::FatFolderScan);
            SearchFat(disk, folder.Path);
        }
    } else {
        theLog.Printf("Unknown file system (%x) of logical disk %c:", static_cast<unsigned>(fileSystem),
                      letter);
        if (disk.OpenError() != 0)
            m_engine.NoteUnreadableSource(source, disk.OpenError());
    }
    m_engine.NoteUnreadableSectors(source, disk);
    disk.Close();
}

int32_t CFolderSearch::ScanSelected(const char* startLine, SearchMode mode, const char* noFolderLine)
{
    theLog.Printf("%s", startLine);
    const CLogIndent driverIndent;
    m_engine.Progress.FilesFound = 0;
    m_engine.Progress.FoldersFound = 0;
    m_engine.Progress.TargetCount = static_cast<uint32_t>(m_engine.Selection.SelectedFolders.size());
    m_engine.Progress.Mode = mode;
    if (m_engine.Selection.SelectedFolders.empty())
        theLog.Printf("%s", noFolderLine);
    uint32_t targetIndex = 0;
    for (const SelectedFolder& folder : m_engine.Selection.SelectedFolders) {
        if (m_engine.Progress.IsCancelled())
            break;
        ScanTarget(folder, targetIndex++);
    }
    return 0;
}

int32_t CFolderSearch::RunRecycleBin()
{
    return ScanSelected("Recycle Bin Search started", SearchMode::RecycleBin,
                        "No disk with a known file system, so no recycle bin to scan");
}

int32_t CFolderSearch::RunTemporaryInternetFiles()
{
    // The folder comes from the "Cache" value of the shell's folders key; without it there is none.
    return ScanSelected("Temporary Internet Files Search started", SearchMode::TemporaryInternetFiles,
                        "No Temporary Internet Files folder is known (no \"Cache\" shell folder)");
}
