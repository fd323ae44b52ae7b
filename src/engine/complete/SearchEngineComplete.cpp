#include <cctype>

#include "disk/LogicalDisk.h"
#include "engine/SearchEngine.h"
#include "engine/complete/CompleteSearchTypes.h"
#include "engine/complete/RawClusterPass.h"
#include "engine/fast/FatFastSearch.h"
#include "engine/fast/NtfsFastSearch.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"

namespace {

constexpr uint32_t TargetsPerDisk = 4;

bool IsSearchable(FileSystemKind kind)
{
    return kind == FileSystemKind::NTFS || kind == FileSystemKind::FAT16 || kind == FileSystemKind::FAT32;
}

// "Scanning logical disk C: (Raw Search)" or, for an image, the image's path.
void LogPass(const DiskSource& source, char letter, const char* pass)
{
    if (source.Kind == DiskSourceKind::LogicalDiskImage)
        theLog.PrintfW(L"Scanning image of logical disk \"%ls\" (%s)", source.ImagePath.c_str(), pass);
    else
        theLog.Printf("Scanning logical disk %c: (%s)", letter, pass);
}

} // namespace

int32_t CSearchEngine::CompleteSearch()
{
    theLog.Printf("Complete Search started");
    CLogIndent driverIndent;
    Progress.FilesFound = 0;
    Progress.FoldersFound = 0;
    if (Progress.IsCancelled())
        return -1;
    if (Selection.SelectedLogicalDisks.empty() && Selection.SelectedPhysicalDisks.empty())
        return -2;

    // Four targets per disk: the logical disks when any is selected, else the whole disks.
    const auto searchEach = [this](const auto& disks, auto search) {
        const auto count = static_cast<uint32_t>(disks.size());
        Progress.TargetCount = TargetsPerDisk * count;
        for (uint32_t k = 0; k < count && !Progress.IsCancelled(); ++k) {
            Progress.TargetIndex = TargetsPerDisk * k;
            (this->*search)(disks[k]);
        }
    };
    if (!Selection.SelectedLogicalDisks.empty()) {
        Progress.Mode = SearchMode::CompleteLogical;
        searchEach(Selection.SelectedLogicalDisks, &CSearchEngine::CompleteSearchLogicalDisk);
    } else {
        Progress.Mode = SearchMode::CompletePhysical;
        searchEach(Selection.SelectedPhysicalDisks, &CSearchEngine::CompleteSearchPhysicalDisk);
    }
    return 0;
}

int32_t CSearchEngine::CompleteSearchLogicalDisk(const DiskSource& source)
{
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(source.DriveLetter)));
    if (!IsSearchable(source.FileSystem)) {
        theLog.Printf("Unknown file system (%x) of logical disk %c:",
                      static_cast<unsigned>(source.FileSystem), letter != 0 ? letter : '?');
        return -3;
    }

    // Fast pass: the file system's own structures, claiming the clusters of the files they know.
    LogPass(source, letter, "Fast Search");
    CLogicalDisk disk;
    CFatFastSearch fatWalk(*this, disk);
    CNtfsFastSearch ntfsScan(*this, disk);
    {
        CLogIndent passIndent;
        if (disk.Open(source) != 0) {
            theLog.Printf("Could not open logical disk");
            return -4;
        }
        // The scanner follows what the volume says it is now, whatever the selection remembered. A
        // FAT12 volume, which the drive list offers as FAT16, gets the raw pass only.
        const bool rawPassOnly = disk.GetFileSystem() == FileSystemKind::FAT12;
        if (!IsSearchable(disk.GetFileSystem()) && !rawPassOnly) {
            theLog.Printf("Unknown file system (%x) of logical disk %c:",
                          static_cast<unsigned>(disk.GetFileSystem()), letter != 0 ? letter : '?');
            return -3;
        }
        Progress.TargetKind = source.Kind;
        if (source.Kind == DiskSourceKind::LogicalDiskImage)
            Progress.SetImagePath(source.ImagePath);
        else
            Progress.DriveLetter = letter;
        ClaimedClusters.Allocate(disk);
        if (rawPassOnly) {
            // Its table and folders are not read: nothing claims a cluster or marks a folder seen.
        } else if (disk.GetFileSystem() == FileSystemKind::NTFS) {
            AnnounceStage(SearchStage::NtfsDiskScan);
            ntfsScan.Run();
        } else {
            AnnounceStage(SearchStage::FatDiskScan);
            fatWalk.Run();
        }
    }
    if (Progress.IsCancelled())
        return 0;

    // Raw pass: every cluster, for lost folders and for files known only by their content.
    ++Progress.TargetIndex;
    LogPass(source, letter, "Raw Search");
    RawPassFindings found;
    {
        CLogIndent passIndent;
        CRawClusterPass rawPass(*this, disk, fatWalk.VisitedFolders());
        if (!rawPass.Allocate())
            return -5;
        Progress.Total = rawPass.Geometry().End;
        Progress.Position = 0;
        AnnounceStage(SearchStage::RawScan);
        rawPass.Run(found);
        if (Progress.IsCancelled())
            return 0;
        Progress.Position = Progress.Total.load();
        if (theLog.IsDebugMode()) {
            theLog.Printf("FAT folders found = %zu", found.FolderClusters.size());
            theLog.Printf("Deleted files found = %zu", found.Files.size());
        }
    }

    // Rebuild: each found folder is read, parsed and linked below its parent or "[Lost Files]".
    ++Progress.TargetIndex;
    Progress.Total = found.FolderClusters.size();
    Progress.Position = 0;
    AnnounceStage(SearchStage::AnalyzeFoundData1);
    theLog.Printf("Analyzing found data (1)");
    FatFolderRebuild rebuild;
    {
        CLogIndent stepIndent;
        theLog.Printf("Analyzing found FAT folders (%zu)", found.FolderClusters.size());
        rebuild.Fat32Numbering =
            disk.GetFileSystem() == FileSystemKind::FAT32 || disk.GetFileSystem() == FileSystemKind::NTFS;
        rebuild.RawFiles = &found.Files;
        rebuild.FileMap = &found.FileMap;
        std::vector<uint8_t> folderBytes;
        for (size_t k = 0; k < found.FolderClusters.size(); ++k) {
            if (Progress.IsCancelled())
                break;
            Progress.Position = k;
            const uint32_t cluster = found.FolderClusters[k];
            // One damaged folder costs only itself.
            try {
                if (ReadLostFatFolder(disk, cluster, folderBytes))
                    RebuildFatFolder(disk, rebuild, cluster, found.FolderEntries[k].data(),
                                     folderBytes.data(), static_cast<uint32_t>(folderBytes.size()), false, k);
            } catch (...) {
                theLog.Printf("Internal error: cluster number %u", cluster);
            }
            Progress.Position = k + 1;
        }
        AttachUnreachedFolders(rebuild);
    }
    if (Progress.IsCancelled())
        return 0;

    // Emission: the rebuilt tree, then the files that no folder entry names.
    ++Progress.TargetIndex;
    size_t lostFiles = 0;
    for (const RawFileRecord& file : found.Files)
        lostFiles += file.Merged ? 0 : 1;
    Progress.Total = rebuild.Folders.size() + rebuild.FolderEntries + rebuild.FileEntries + lostFiles;
    Progress.Position = 0;
    AnnounceStage(SearchStage::AnalyzeFoundData2);
    theLog.Printf("Analyzing found data (2)");
    {
        CLogIndent stepIndent;
        theLog.Printf("Processing FAT folders");
        const std::wstring sourceName = disk.GetSourceName();
        EmitFatFolderTree(0, disk, sourceName + L":\\", rebuild.Folders, &ntfsScan.InUseBitmap());
        theLog.Printf("Adding lost files (%zu)", lostFiles);
        const std::wstring lostFilesPath = sourceName + L":\\" + LostFilesFolderName;
        for (size_t i = 0; i < found.Files.size(); ++i) {
            if (Progress.IsCancelled())
                break;
            const RawFileRecord& file = found.Files[i];
            if (file.Merged)
                continue;
            ReportLostFile(file, lostFilesPath, file.Position, disk.GetFileSystem(), i);
            ++Progress.Position;
        }
    }
    Progress.Position = Progress.Total.load();
    disk.Close();
    return 0;
}
