#include <cctype>

#include "disk/LogicalDisk.h"
#include "engine/SearchEngine.h"
#include "engine/fast/FatFastSearch.h"
#include "engine/fast/NtfsFastSearch.h"
#include "engine/folders/FolderSearch.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"

// Runs the Fast Search: first every selected folder not on a selected logical disk, then each
// selected logical disk, which is opened and handed to the NTFS or FAT fast search by the file
// system found on it. Progress gets the target count and mode up front, and the drive, image path
// and target index for each disk. A cancel is tested before each target.
int32_t CSearchEngine::FastSearch()
{
    theLog.Printf("Fast Search started");
    CLogIndent driverIndent;
    Progress.FilesFound = 0;
    Progress.FoldersFound = 0;

    uint32_t folderTargets = 0;
    for (const SelectedFolder& folder : Selection.SelectedFolders)
        if (!folder.OnSelectedDisk)
            ++folderTargets;
    const auto diskTargets = static_cast<uint32_t>(Selection.SelectedLogicalDisks.size());
    Progress.TargetCount = folderTargets + diskTargets;
    // When there are no folder targets the mode is Disks, even when no disk is selected either.
    Progress.Mode = folderTargets == 0 ? SearchMode::Disks
                    : diskTargets == 0 ? SearchMode::Folders
                                       : SearchMode::FoldersAndDisks;

    uint32_t targetIndex = 0;
    for (const SelectedFolder& folder : Selection.SelectedFolders) {
        if (Progress.IsCancelled())
            break;
        // Folders on a selected disk are covered by that disk's scan, so they take no target
        // index. Folder targets are numbered from 0 upward and the disks follow them.
        if (!folder.OnSelectedDisk)
            CFolderSearch(*this).ScanTarget(folder, targetIndex++);
    }

    for (uint32_t i = 0; i < diskTargets; ++i) {
        // A cancel made during the folders also ends the search here, before the first disk.
        if (Progress.IsCancelled())
            return 0;
        const DiskSource& source = Selection.SelectedLogicalDisks[i];
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(source.DriveLetter)));
        if (!IsSearchableFileSystem(source.FileSystem)) {
            PassOverUnsearchable(source);
            continue;
        }
        // A zero letter is a disk image, which is logged by its path.
        if (letter != 0)
            theLog.Printf("Scanning logical disk %c: (Fast Search)", letter);
        else
            theLog.PrintfW(L"Scanning logical disk %ls (Fast Search)", source.ImagePath.c_str());
        CLogIndent targetIndent;
        CLogicalDisk disk;
        // Lets the disk's reads end when the search is cancelled.
        disk.SetStopFlag(&Progress.CancelFlag);
        if (disk.Open(source) != 0) {
            theLog.Printf("Could not open logical disk");
            NoteUnreadableSource(source, disk.OpenError());
            // A disk that will not open is skipped, and the noted error makes the run's end report
            // it as unreadable.
            continue;
        }
        Progress.DriveLetter = letter;
        Progress.SetImagePath(source.ImagePath);
        Progress.TargetIndex = folderTargets + i;
        switch (disk.GetFileSystem()) {
        case FileSystemKind::NTFS:
            AnnounceStage(SearchStage::NtfsDiskScan);
            CNtfsFastSearch(*this, disk).Run();
            break;
        case FileSystemKind::FAT16:
        case FileSystemKind::FAT32:
            AnnounceStage(SearchStage::FatDiskScan);
            CFatFastSearch(*this, disk).Run();
            break;
        default:
            theLog.Printf("Unknown file system (%x) of logical disk %c:",
                          static_cast<unsigned>(disk.GetFileSystem()), letter != 0 ? letter : '?');
            // Its boot sector could not be read: the run says so, not that the volume is blank.
            if (disk.OpenError() != 0)
                NoteUnreadableSource(source, disk.OpenError());
            break;
        }
        // Noted for each opened disk whatever file system it had, and before Close, from the
        // disk's own record of its reads.
        NoteUnreadableSectors(source, disk);
        disk.Close();
    }
    return 0;
}
