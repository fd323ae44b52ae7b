#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/DiskSource.h"

// The four ways a search can look for deleted files.
enum class SearchMethod : int32_t {
    Fast = 0,
    Complete = 1,
    RecycleBin = 2,
    TemporaryInternetFiles = 3,
};

// What the running search covers; it picks the search page's texts and changes two scanning rules.
enum class SearchMode : int32_t {
    FoldersAndDisks = 0,
    Folders = 1,
    Disks = 2,
    CompleteLogical = 3,
    CompletePhysical = 4,
    RecycleBin = 5,
    TemporaryInternetFiles = 6,
};

// The stages a search announces; stage n is announced as code 0x1000 + n, then 0x1008 + n.
enum class SearchStage : int32_t {
    NtfsDiskScan = 0,
    NtfsFolderScan = 1,
    FatDiskScan = 2,
    FatFolderScan = 3,
    RawScan = 4,
    AnalyzeFoundData1 = 5,
    AnalyzeFoundData2 = 6,
    AnalyzeFoundData3 = 7,
};

constexpr int32_t StageAnnouncedCode(SearchStage stage)
{
    return 0x1000 + static_cast<int32_t>(stage);
}
constexpr int32_t StageRunningCode(SearchStage stage)
{
    return 0x1008 + static_cast<int32_t>(stage);
}

// A whole disk or disk image chosen for a Complete Search.
struct PhysicalDiskEntry
{
    DiskSourceKind Kind = DiskSourceKind::PhysicalDisk; // PhysicalDisk or PhysicalDiskImage
    int32_t DiskNumber = 0;
    uint64_t Size = 0;
    std::wstring ImagePath;
};

// A folder chosen for a folder search, as "C:\path".
struct SelectedFolder
{
    std::wstring Path;
    bool OnSelectedDisk = false; // its whole disk is scanned anyway, so the folder is not
};

// What the next search covers. The search wizard fills it before a run starts and leaves it alone
// while the run reads it.
struct SearchSelection
{
    SearchMethod CurrentSearchMethod = SearchMethod::Fast;
    std::vector<DiskSource> SelectedLogicalDisks;
    std::vector<PhysicalDiskEntry> SelectedPhysicalDisks;
    std::vector<SelectedFolder> SelectedFolders;
};
