#pragma once

#include <cstdint>
#include <string>

#include "disk/DiskSource.h"
#include "disk/SharedPath.h"

struct FileType; // the file-type table's entry; defined with the table

enum class FoundItemKind : int32_t {
    File = 0,
    Folder = 1,
    SyntheticFolder = 2, // a "$$$Folder%08d" parent made up for items whose parent is lost
    LostFilesFolder = 4, // the "[Lost Files]" folder of a Complete Search
};

// The chance that an item comes back whole; the interface shows it with the keys "mdOverwritten" ...
enum class RecoveryStatus : int32_t {
    Overwritten = 0,
    Poor = 1,
    Medium = 2,
    Good = 3,
    VeryGood = 4,
    Unknown = 5,
};

// A time of a FAT item as FoundItem stores it: the DOS date word first, then the time word, in the
// low four bytes (the layout of the 8 bytes in memory).
inline uint64_t PackDosDateTime(uint16_t date, uint16_t time)
{
    return static_cast<uint64_t>(date) | (static_cast<uint64_t>(time) << 16);
}
inline uint16_t DosDateOf(uint64_t packed)
{
    return static_cast<uint16_t>(packed);
}
inline uint16_t DosTimeOf(uint64_t packed)
{
    return static_cast<uint16_t>(packed >> 16);
}

// An opaque node handle of one of the result trees; the core never looks into it.
using ResultTreeItem = void*;

// One file or folder a search found. A plain value record, copied by value into result sets.
struct FoundItem
{
    bool Deleted = false;
    std::wstring Name;
    // "<source name>:\dir\sub\" - the first colon ends the source name; shared by the items of a folder
    SharedPath FolderPath;
    uint64_t Size = 0;
    // FILETIME values when TimeFormat is NTFS, else PackDosDateTime values.
    uint64_t Created = 0;
    uint64_t Modified = 0;
    uint64_t Accessed = 0;
    FileSystemKind TimeFormat = FileSystemKind::Unknown;
    bool IsFolder = false;
    RecoveryStatus Status = RecoveryStatus::Unknown;
    const FileType* TypeByName = nullptr;
    const FileType* TypeByContent = nullptr;
    const FileType* ChosenType = nullptr;
    std::wstring Extension;
    FoundItemKind ItemKind = FoundItemKind::File;
    bool Selected = false;
    ResultTreeItem FoldersTreeItem = nullptr;
    ResultTreeItem TypesTreeItem = nullptr;
    ResultTreeItem FilterFoldersTreeItem = nullptr;
    ResultTreeItem FilterTypesTreeItem = nullptr;
    std::wstring SizeText;
    int32_t IconIndex = 0;
    std::wstring ModifiedText;
    std::wstring CreatedText;
    uint64_t MftRecord = 0;    // 0: not an NTFS item
    uint64_t FirstCluster = 0; // FAT: first cluster; item of a whole disk or its image: first sector
    int32_t SourceIndex = -1;  // index in ScannedSourceList; -1 none
};
