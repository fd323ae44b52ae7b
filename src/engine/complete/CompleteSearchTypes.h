#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "filesystems/FatFolderReader.h"

struct FileType;

// Names the rebuild and the emission give and test.
inline constexpr const wchar_t* LostFilesFolderName = L"[Lost Files]";
inline constexpr const wchar_t* InternalRootFolderName = L"$$$INTERNAL_ROOT$$$";
inline constexpr const wchar_t* MadeUpFolderMark = L"$$$Folder";

// The folder path of the items in the "[Lost Files]" folder below parentPath, which ends with a
// backslash. Like every folder path, it ends with one too.
inline std::wstring LostFilesFolderPath(const std::wstring& parentPath)
{
    return parentPath + LostFilesFolderName + L"\\";
}
// The most bytes read and parsed from the cluster of each found folder on.
inline constexpr uint32_t LostFolderReadBytes = 0x20000;

// One file a Complete Search found by its signature alone.
struct RawFileRecord
{
    // Where the file starts: the cluster on a logical disk, the sector on a whole disk.
    uint64_t Position = 0;
    const FileType* Type = nullptr;
    uint32_t Size = 0;
    std::wstring Extension;
    // Set when an entry of a rebuilt folder names this file, which is then reported under that name
    // instead of as a lost file.
    bool Merged = false;
    // Set once the file was reported, under that name or as a lost file, or dropped under that name
    // by the skip rules: a stopped search does not show it again.
    bool Settled = false;
};

// The size a file found by its signature is listed with: what its content says, or defaultSize when
// that could not be told (0, or all the reader could see). Whatever a header claims, the file never
// runs past the end of the disk or volume it was found on, bytesToEnd from its start: recovery could
// not write more, and a size beyond it is damage or chance.
inline uint32_t ListedRawFileSize(uint32_t detected, uint32_t viewLength, uint32_t defaultSize,
                                  uint64_t bytesToEnd)
{
    const uint32_t size = detected == 0 || detected == viewLength ? defaultSize : detected;
    return static_cast<uint32_t>(std::min<uint64_t>(size, bytesToEnd));
}

// A reference from a rebuilt folder to a folder its entries name.
struct ChildFolderRef
{
    std::wstring Name;
    uint32_t Cluster = 0;
    // The child's place among the rebuilt folders; -1 while it is not found, -2 once the reference
    // was taken over by a folder that names the child (only in "[Lost Files]").
    int32_t Index = -1;
};

// A FAT folder rebuilt from a cluster whose "." entry the raw pass found.
struct RebuiltFolder
{
    std::wstring Name;
    uint32_t Cluster = 0; // where its "." entry was found; all ones for "[Lost Files]"
    std::vector<ChildFolderRef> Children;
    std::vector<FatDirEntry> Files;
    // Per file entry: 1 + the place of the file found by its signature that the entry names, or 0.
    std::vector<uint32_t> RawFileOfEntry;
};

// Folders that a Complete Search found on one volume, linked into a tree as they are added.
// Folders[0] is "[Lost Files]", where every folder whose parent is not known hangs.
struct FatFolderRebuild
{
    static constexpr uint32_t LostFilesCluster = 0xFFFFFFFF;

    FatFolderRebuild();

    std::vector<RebuiltFolder> Folders;
    // "." entries carry FAT32 numbering: the first cluster's high word at 20 counts.
    bool Fat32Numbering = false;
    // Files found by their signatures and where they start (cluster -> 1 + index in RawFiles). An
    // entry whose first cluster is in the map marks that file merged and takes it out of the map.
    std::vector<RawFileRecord>* RawFiles = nullptr;
    std::unordered_map<uint64_t, uint32_t>* FileMap = nullptr;
    // The made-up names "$$$Folder%08d" count from 1 on each volume.
    uint32_t NextFolderNumber = 1;
    // Entries taken into the folders so far, for the progress total of the emission.
    uint64_t FolderEntries = 0;
    uint64_t FileEntries = 0;

    // Kept by the rebuild so that linking stays fast with many folders: the place among the
    // references of "[Lost Files]" of the folder hung there by its cluster, and the references
    // not resolved yet by the cluster they name, oldest first (folder, reference).
    std::unordered_map<uint32_t, size_t> LostFilesRefByCluster;
    std::unordered_map<uint32_t, std::vector<std::pair<size_t, size_t>>> UnresolvedRefs;
};
