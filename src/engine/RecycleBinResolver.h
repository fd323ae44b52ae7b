#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "disk/FoundItem.h"
#include "disk/SectorRangeRead.h"
#include "engine/RecycleBinIndex.h"

class CDataReader;
class CLogicalDisk;
class CMFTEntry;
struct FatDirEntry;

// Gives the files of a recycle bin the names and folders they had before deletion. The scanners
// hand it every item they find; it reads the bins' index files, holds the items that lie in a bin
// and, when the scan ends, renames them from the indexes and hands them back.
class CRecycleBinResolver
{
public:
    enum TakeResult : int {
        kNotInBin = 0,
        kHeld = -1,
        kInfo2Read = -2,
        kIFileRead = -3,
    };

    // Fills data with the item's size bytes of data, and unread with the byte ranges of data whose
    // sectors could not be read (zeros stand there); false when nothing could be read.
    using IndexDataReader =
        std::function<bool(uint64_t size, std::vector<uint8_t>& data, std::vector<UnreadableRun>& unread)>;

    // What a scanner knows about one item besides the item itself.
    struct ItemFacts
    {
        std::wstring Name;          // the name in the folder entry or file record
        const wchar_t* IgnoredName; // the bin's own settings file, reported as usual
        bool KeepItemWhenReadFails; // a failed index read hands the item on instead of eating it
        IndexDataReader ReadData;
    };

    // Empties the INFO2 list and the held items; the $I records stay for the engine's life.
    void Clear();

    // True when the item's folder path, after "<source>:\", begins with a bin folder.
    static bool IsRecycleBinFolder(const std::wstring& folderPath);

    // An item of a FAT folder walk; its data is read along its cluster chain.
    int TakeFatItem(FoundItem& item, const FatDirEntry& entry, CLogicalDisk& disk);
    // An item of an MFT walk; its unnamed stream's size becomes the item's size.
    int TakeNtfsItem(FoundItem& item, CMFTEntry& entry);
    // Tells a resolution to end: the items not yet resolved are then dropped.
    using StopTest = std::function<bool()>;

    // The held items, renamed under the disk's source name.
    int ResolvePending(std::vector<FoundItem>& output, CLogicalDisk& disk, const StopTest& stopped = {});

    // kNotInBin, kHeld, kInfo2Read or kIFileRead. The shared step behind the FAT and NTFS takes.
    int TakeItem(FoundItem& item, const ItemFacts& facts);

    // Names the held items from the indexes and appends them all to output in their order; 0. Once
    // stopped says so, the items left are dropped and nothing more is appended.
    int ResolvePending(std::vector<FoundItem>& output, const std::wstring& sourceName,
                       const StopTest& stopped = {});

    // Appends the record of a $I file read through reader (view = the whole file); false, and
    // nothing appended, when the file is damaged or a byte it needs is among unread.
    bool AddIFileRecord(const FoundItem& item, CDataReader& reader, uint64_t size,
                        const std::vector<UnreadableRun>& unread = {});

    const std::vector<Info2File>& Info2Files() const { return m_info2Files; }
    const std::vector<IFileRecord>& IFileRecords() const { return m_iFileRecords; }
    const std::vector<FoundItem>& HeldItems() const { return m_heldItems; }

private:
    bool ReadInfo2(const FoundItem& item, const std::vector<uint8_t>& data,
                   const std::vector<UnreadableRun>& unread);
    // The path before deletion of a held item and the item's text inside the bin, when an index
    // knows them.
    bool FindPathFromInfo2(const std::wstring& fullPath, std::wstring& originalPath,
                           std::wstring& inBin) const;
    bool FindPathFromIFiles(const std::wstring& fullPath, std::wstring& originalPath,
                            std::wstring& inBin) const;

    std::vector<Info2File> m_info2Files;
    // Per INFO2 file, the place of the first record of each index.
    std::vector<std::unordered_map<uint32_t, size_t>> m_info2RecordsByIndex;
    std::vector<FoundItem> m_heldItems;
    std::vector<IFileRecord> m_iFileRecords;
    // The place of the first $I record of each id (extension included) by its folder: a held "$R"
    // item finds its own record at once, however many the bins hold.
    std::unordered_map<std::wstring, std::unordered_map<std::wstring, size_t>> m_iFilesByFolder;
};
