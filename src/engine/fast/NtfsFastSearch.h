#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/NtfsInUseBitmap.h"
#include "engine/NtfsPathCache.h"
#include "engine/SearchEngine.h"
#include "engine/fast/ItemTypingQueue.h"
#include "filesystems/MFTEntry.h"

class CLogicalDisk;
class CMftReadAhead;
struct NtfsRecordFacts;

// The scan of an NTFS volume's MFT, for the Fast Search of the whole volume and for the folder
// searches below a chosen folder. Owns what one scan needs: the folder paths worked out so far, the
// volume's "$Bitmap" once the scan meets it (the ratings of the volume's items read it) and the test
// of a deleted record's parent. Lives for one volume on the scanning thread and reports through the
// engine.
class CNtfsFastSearch
{
public:
    // Says whether a deleted record under this parent reference (record and sequence number) counts.
    using ParentFilter = std::function<bool(uint64_t parentReference)>;

    CNtfsFastSearch(CSearchEngine& engine, CLogicalDisk& disk);

    // Reads every record of the volume's MFT, reporting its deleted files and folders: 0 (also after
    // a cancel), or -1 without memory for a record.
    int32_t Run();

    // Every MFT record in order into record (a buffer of one record); false when the scan was
    // cancelled. With takesDeletedParent, a deleted record is taken only when its parent passes.
    bool ScanRecords(std::vector<uint8_t>& record, ParentFilter takesDeletedParent);
    // The recycle-bin items the scan held back, named from the bins' index files, then rated, typed
    // and reported; keep chooses among them as CSearchEngine::ResolvePendingItems says.
    void ReportPendingItems(const CSearchEngine::PendingItemFilter& keep);

    const CNtfsInUseBitmap& InUseBitmap() const { return m_inUse; }

private:
    // One MFT record; true when an item was reported. The record is taken from readAhead when it
    // has it, else read from the disk.
    bool HandleRecord(CMFTEntry& entry, uint8_t* record, uint64_t number, CMftReadAhead* readAhead);
    // The same, from the record's facts; where they fall short, entry parses the record's bytes
    // (unless parsed says it holds them already).
    bool HandleFacts(const NtfsRecordFacts& facts, uint64_t number, CMFTEntry& entry, const uint8_t* record,
                     bool parsed);
    // Sets the item's folder path from its parent reference; a broken parent chain gets a made-up
    // "$$$Folder%08d" parent, reported once per scan, and so does a cycle of parents, whose folders
    // each show once below it. True when the path lies in a recycle bin.
    bool GetPath(uint64_t parentReference, FoundItem& item);
    // The path of the folder a reference names, made (with those of the folders above it that are
    // not known yet) when first asked; item is what asks, copied for a made-up folder's item.
    const CNtfsPathCache::Folder& FolderOf(uint64_t reference, const FoundItem& item);
    // The made-up folder that stands for record, its item reported the first time.
    const CNtfsPathCache::Folder& MadeUpFolder(uint64_t record, const FoundItem& item);
    // Recovery rating of a deleted file from its unnamed stream's runs and the loaded "$Bitmap".
    RecoveryStatus GetRecoveryStatus(const NtfsRecordFacts& facts, const FoundItem& item,
                                     int32_t* firstClusterInUse, uint64_t clusterBytes) const;
    // Completes a deleted item from its parsed record (first cluster, times, rating) and hands it
    // to be typed and reported; false when a skip preference drops it.
    bool ReportItem(CMFTEntry& entry, FoundItem& item);
    // record: the item's record as read, for its typing (nullptr: read again there).
    bool ReportItem(const NtfsRecordFacts& facts, FoundItem& item, const uint8_t* record);
    // Reports an item to the engine in the scan's order and counts it found (a made-up parent
    // folder is not counted).
    void Publish(FoundItem& item);

    CSearchEngine& m_engine;
    CLogicalDisk& m_disk;
    CNtfsInUseBitmap m_inUse;
    CNtfsPathCache m_paths;
    // The folders that paths are made of are read into these, on the scanning thread.
    CMFTEntry m_folder;
    std::vector<uint8_t> m_folderRecord;
    ParentFilter m_takesDeletedParent;
    // While ScanRecords runs, files are typed on threads of their own; every item reaches the
    // engine through it, in the scan's order.
    CItemTypingQueue m_typing;
};
