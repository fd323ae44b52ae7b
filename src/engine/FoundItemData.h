#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "disk/SectorRangeRead.h"

class CLogicalDisk;
class CMFTEntry;

// Where a found item's bytes lie, copied from the item so a reader on another thread needs no more.
struct FoundItemPlace
{
    uint64_t Size = 0;
    bool Deleted = false;
    uint64_t FirstCluster = 0; // FAT: first cluster; an item of a whole disk: its first sector
    uint64_t MftRecord = 0;    // 0: not an NTFS item
};

// Called between the pieces of a read: Begin as it starts (or starts over) for total bytes,
// Reached as each piece is in. Either may be empty.
struct ItemReadProgress
{
    std::function<void(uint64_t total)> Begin;
    std::function<void(uint64_t done)> Reached;
};

// Codes of CFoundItemData::ReadAll.
enum ItemReadStatus : int {
    ItemReadDone = 0,
    ItemRecordUnreadable = -3,
    ItemRecordUnparsable = -4,
    ItemNoMemory = -5,       // whole-disk and NTFS items
    ItemDataReadFailed = -6, // whole-disk and NTFS items
    ItemFatNoMemory = -7,
    ItemClustersFailed = -8, // a deleted FAT item's clusters
    ItemChainFailed = -9,    // a FAT item's chain
};

// A found item's bytes on its opened disk: a whole disk's sectors from the first one, an MFT
// record's data, a deleted FAT file's clusters as they follow its first one, or an existing FAT
// file's chain. The preview reads them into memory a piece at a time; the undelete writer writes
// them into its output file. The cancel flag is checked between pieces and inside them.
class CFoundItemData
{
public:
    // A read goes in pieces of about this size: progress moves and a cancel is seen between them.
    static constexpr uint64_t kPieceBytes = 256 * 1024;

    CFoundItemData(CLogicalDisk& disk, const FoundItemPlace& place, const std::atomic<int32_t>& cancel);
    ~CFoundItemData();
    CFoundItemData(const CFoundItemData&) = delete;
    CFoundItemData& operator=(const CFoundItemData&) = delete;

    // NTFS items: reads the item's MFT record; 0, -1 when the record size is not known, else the
    // read's code.
    int ReadRecord();
    // Parses the record read; 0 or the parse's code. Record() is usable after a 0.
    int ParseRecord();
    CMFTEntry& Record();

    // Reads at most limit bytes of the item into bytes, piece by piece; an ItemReadStatus. Reads
    // that pass the end of the volume or of the chain stop there without error, as one read would.
    // Whole-disk and FAT items keep every sector that reads, with zeros for those that do not
    // (the disk logs them); such a read fails only when no byte of the item could be read.
    int ReadAll(std::vector<uint8_t>& bytes, uint64_t limit, const ItemReadProgress& progress);
    // FAT items: writes the item's clusters (deleted) or chain into the output file; FatChain's
    // codes, and its unreadable byte ranges of the volume in unreadable when given.
    int WriteFat(int outputFd, std::vector<UnreadableRun>* unreadable = nullptr);

private:
    int ReadWholeDisk(std::vector<uint8_t>& bytes, uint64_t limit, const ItemReadProgress& progress);
    int ReadNtfs(std::vector<uint8_t>& bytes, uint64_t limit, const ItemReadProgress& progress);
    int ReadFat(std::vector<uint8_t>& bytes, uint64_t limit, const ItemReadProgress& progress);
    int ReadClustersInPieces(uint32_t firstCluster, uint32_t size, uint8_t* destination,
                             const ItemReadProgress& progress, uint64_t& unreadableBytes);
    int ReadChainInPieces(uint32_t firstCluster, uint32_t size, uint8_t* destination,
                          const ItemReadProgress& progress, uint64_t& unreadableBytes);
    bool Cancelled() const { return m_cancel.load() != 0; }

    CLogicalDisk& m_disk;
    FoundItemPlace m_place;
    const std::atomic<int32_t>& m_cancel;
    std::vector<uint8_t> m_record;
    std::unique_ptr<CMFTEntry> m_entry;
};
