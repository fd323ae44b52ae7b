#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "disk/MftFile.h"
#include "disk/SectorRangeRead.h"
#include "filesystems/BoundedBytes.h"
#include "filesystems/NtfsIndexEntry.h"
#include "filesystems/NtfsRun.h"

class CLogicalDisk;

// Attribute types the program reads.
enum NtfsAttributeType : uint32_t {
    AttrStandardInformation = 0x10,
    AttrAttributeList = 0x20,
    AttrFileName = 0x30,
    AttrData = 0x80,
    AttrIndexRoot = 0x90,
    AttrIndexAllocation = 0xA0,
    AttrBitmap = 0xB0,
};

// One attribute met in the record or in one of its extension records: its header fields and where
// it lies.
struct MftAttribute
{
    uint32_t Type = 0;
    uint32_t Length = 0;
    uint8_t NonResident = 0;
    uint16_t Flags = 0;     // header 0x0C: 0x00FF compressed, 0x4000 encrypted, 0x8000 sparse
    uint8_t NameLength = 0; // UTF-16 units; 0 when the attribute has no readable name
    uint16_t NameOffset = 0;
    uint32_t ValueLength = 0; // resident
    uint16_t ValueOffset = 0; // resident
    uint64_t FirstVcn = 0;    // non-resident
    uint16_t RunListOffset = 0;
    uint16_t CompressionUnit = 0;
    uint64_t AllocatedSize = 0;
    uint64_t DataSize = 0;
    uint64_t InitializedSize = 0;
    uint32_t Buffer = 0; // index of the record buffer that holds it
    uint32_t Offset = 0; // its offset in that buffer
};

// What CMFTEntry::GetFolderPath gives back; callers tell the failures of a record on the way
// (FolderPathUnreadable .. FolderPathReused) from the others.
enum FolderPathResult : int {
    FolderPathFound = 0,
    FolderPathNoMemory = -2,
    FolderPathUnreadable = -4, // no disk, or a record on the way cannot be read
    FolderPathUnparsable = -5,
    FolderPathNotAFolder = -6,
    FolderPathReused = -7, // a record on the way now holds another file or folder (its sequence moved on)
};

// One NTFS file record (MFT entry) parsed into memory: the record with its fixups applied, the
// attributes of the record and of the extension records its attribute list names, and the answers
// the searches and writers need (deleted, folder, names, parent, times, streams, folder listings).
// Parsing reuses the object's buffers, so one entry can parse a whole MFT without allocating per
// record. Each object belongs to one thread and has its own read buffers.
class CMFTEntry : public IMftFile
{
public:
    explicit CMFTEntry(CLogicalDisk* disk);
    CMFTEntry(const CMFTEntry&) = delete;
    CMFTEntry& operator=(const CMFTEntry&) = delete;

    void Clear();
    // The extension records of what this entry parses are read through mftFile (a parse of $MFT
    // that belongs to the calling thread) instead of the disk's own $MFT.
    void ReadRecordsThrough(IMftFile* mftFile) { m_mftFile = mftFile; }

    // A record of the disk's MFT record size.
    int Parse(const uint8_t* record, uint64_t recordNumber, bool skipAttributeList);
    // 0, or -1 no "FILE", -2 no memory, -3 fixups, -4 first attribute outside, -6 unreadable attribute
    // list, -7 / -8 resident attribute list value out of place, -9 no memory for the list.
    int ParseBuffer(const uint8_t* buffer, size_t size, uint64_t recordNumber, bool skipAttributeList,
                    std::vector<uint64_t>* visited = nullptr);
    // Of $MFT's own record: the records its $FILE_NAME and $DATA sizes hold, the larger count.
    uint64_t MftRecordCountFromSizes();
    // Update-sequence fixups of a FILE or INDX record in place, one check per 512 bytes:
    // 0, -1 array outside the record, -2 check value mismatch. A 512-byte block that meets one of
    // the unread ranges (bytes that could not be read: zeros stand there) is neither checked nor
    // repaired. With mismatched, a block after the first whose check value does not match is taken
    // as one that could not be read: not repaired, and its range appended there.
    static int ApplyFixups(uint8_t* record, size_t size, const std::vector<UnreadableRun>* unread = nullptr,
                           std::vector<UnreadableRun>* mismatched = nullptr);

    // Whether a record whose unread byte ranges (zeros stand there) are given may be handed out all
    // the same: they lie past its first 512 bytes, which hold its header and update sequence, and
    // its check value is not 0, so that a parse takes each of those sectors as one that failed its
    // check (as on a copy where they were zeroed) and keeps the record only when its attributes end
    // before them.
    static bool CanParseWithout(const uint8_t* record, size_t size, std::span<const UnreadableRun> unread);

    bool IsDeleted() const;
    // The deleted test on a raw record that was not parsed (no fixups).
    bool IsDeletedRecord(const uint8_t* record, size_t size);
    bool IsDirectory() const;
    // 1 when the unnamed $DATA attribute's own header says its clusters are compressed (its
    // compressed flag and a compression unit), else 0. $STANDARD_INFORMATION's flag is only a copy
    // of it, and a copy that disagrees is not believed.
    int IsCompressed() const;
    // FILETIME values of $STANDARD_INFORMATION; -1 when the record has none.
    int GetTimes(uint64_t* modified, uint64_t* created, uint64_t* accessed) const;
    uint32_t GetParentRecord() const;
    // The whole parent reference: record number in the low 48 bits, sequence number in the high 16.
    uint64_t GetParentReference() const;
    // The record's sequence number (header 0x10), raised each time the record is freed or reused.
    uint16_t GetSequenceNumber() const;
    // Whether a file reference still means this record: its sequence number is 0 (not checked) or
    // this record's, or one below it on a freed record (freeing raises it).
    bool MatchesReference(uint64_t reference) const;
    // The Win32 or POSIX name if there is one, else whichever the record holds; cut to length - 1.
    int GetFileName(wchar_t* buffer, size_t length) const;
    std::wstring GetFileName() const;

    uint64_t RecordNumber() const { return m_recordNumber; }
    const std::vector<MftAttribute>& Attributes() const { return m_attributes; }
    const std::vector<std::wstring>& StreamNames() const { return m_streamNames; }
    std::wstring AttributeName(const MftAttribute& attribute) const;

    // Streams.
    uint64_t GetStreamSizes(uint32_t type, const std::wstring& name, uint64_t* initialized,
                            uint64_t* allocated) const;
    uint64_t GetStreamSize(const std::wstring& name);
    uint64_t GetDataSize() { return GetStreamSize(std::wstring()); }
    // 0, or -3 when a run list could not be decoded.
    int GetRuns(uint32_t type, const std::wstring& name, std::vector<NtfsRun>& runs) const;
    // Appends the runs of the list at position (ending at end); 0 or -1.
    static int DecodeRunList(const ondrevo::CBoundedBytes& bytes, uint64_t position, uint64_t end,
                             std::vector<NtfsRun>& runs);
    // The unnamed stream's runs (cached; the recovery rating walks them).
    const std::vector<NtfsRun>& GetDataRuns();
    uint64_t GetFirstCluster() const;

    // 0; -1 count above capacity; -2 range outside the stream or no such stream; -3 bad run list;
    // -4 unreadable layout; -6 / -7 resident value out of place. A resident value that claims more
    // than its record holds is as long as the bytes the record holds. Parts that could not be read
    // hold zeros; LastReadComplete() tells whether every byte came from the disk, and
    // LastReadUnread() which bytes of destination did not (zeros stand there).
    int ReadStream(const std::wstring& name, uint8_t* destination, size_t capacity, uint64_t offset,
                   uint32_t count, const std::atomic<int32_t>* cancel = nullptr);
    int ReadData(uint8_t* destination, size_t capacity, uint64_t offset, uint32_t count,
                 const std::atomic<int32_t>* cancel = nullptr)
    {
        return ReadStream(std::wstring(), destination, capacity, offset, count, cancel);
    }
    bool LastReadComplete() const { return m_lastReadComplete; }
    // Byte ranges of the last read's destination (or block) that hold zeros for what could not be
    // read: sectors that failed, clusters outside the volume or the source, parts no run maps; a
    // compressed unit whose data lost a sector counts whole.
    const std::vector<UnreadableRun>& LastReadUnread() const { return m_lastUnread; }
    // Byte ranges of the volume whose sectors failed in this entry's reads since the last
    // ClearVolumeUnread, in the order met, adjacent ones joined: what the disk's log names.
    const std::vector<UnreadableRun>& VolumeUnread() const { return m_volumeUnread; }
    void ClearVolumeUnread() { m_volumeUnread.clear(); }
    // A whole non-resident attribute into block (sized to its allocated size); 0 or -1.
    int ReadAttribute(uint32_t type, const std::wstring& name, std::vector<uint8_t>& block);
    // Whole records of $MFT's unnamed stream (this entry being record 0); 0, -1, -2, -3 or -4 (the
    // record's bytes could not all be read, and CanParseWithout says no: zeros stand there).
    int ReadCached(uint8_t* destination, uint64_t offset, uint32_t count, bool useCache) override;

    // What a stream's record states of its length beside what it backs. A non-resident data size
    // above the allocated size or above what the runs map, and a resident value length above the
    // room its attribute has, are damage: only what the runs map (or the attribute holds) is held,
    // and of a damaged non-resident stream no more than its initialised size, past which the bytes
    // would only be zeros by definition.
    struct StreamHold
    {
        bool Resident = false;
        uint64_t Stated = 0;      // the data size, or a resident value's length
        uint64_t Allocated = 0;   // non-resident
        uint64_t Initialized = 0; // non-resident
        // The bytes the runs map, up to the first run off the volume or the first hole in a stream
        // that is neither sparse nor compressed (saturated); or the attribute's room for its value.
        uint64_t Mapped = 0;
        uint64_t Held = 0; // what a writer takes: Stated, unless that is damage
        bool Damaged() const { return Held < Stated; }
    };
    StreamHold StreamHeldBytes(const std::wstring& name);
    // StreamHeldBytes(name).Held: the bytes a writer takes of the stream, never more than it reads.
    uint64_t MappedStreamBytes(const std::wstring& name) { return StreamHeldBytes(name).Held; }

    // Writes the held bytes of the stream (MappedStreamBytes) into an open output file and then sets
    // its times. 0 done (or cancelled); -1 no memory; -2 some of the stream could not be read (zeros
    // stand in); -3 a write failed (errno says why); -4 its record states a size of which it holds
    // nothing, so nothing is written; -5 written up to what it holds, short of the size its record
    // states (whatever else could not be read). recovered, when given, is set false when the file
    // got no byte from the disk: nothing at all, or only the zeros that stand in for what could not
    // be read.
    int WriteStreamToFile(const std::wstring& name, int outputFd,
                          const std::atomic<int32_t>* cancel = nullptr, bool* recovered = nullptr);
    int WriteDataToFile(int outputFd, const std::atomic<int32_t>* cancel = nullptr, bool* recovered = nullptr)
    {
        return WriteStreamToFile(std::wstring(), outputFd, cancel, recovered);
    }

    // Folders.
    // Appends the "$I30" names: 0, or -1 when the index allocation is unreadable (the names of the
    // index root are in entries all the same). cut, when given, is set when sectors of the index
    // could not be read and names may be missing (the names in the sectors read are listed); that is
    // logged too.
    int ListDirectory(std::vector<NtfsIndexEntry>& entries, bool* cut = nullptr);
    // 0, -1 no "INDX", -2 fixups failed (the array, or the first sector's check). unread: the byte
    // ranges of the block that could not be read (zeros stand there); their sectors skip the
    // update-sequence check. A later sector whose check fails counts as one of them. Only the entries
    // that lie wholly outside them are taken; cut, when given, is set when an entry was lost to them.
    int ParseIndexBlock(uint8_t* block, size_t size, std::vector<NtfsIndexEntry>& entries,
                        const std::vector<UnreadableRun>* unread = nullptr, bool* cut = nullptr);
    // "<source>:\dir\sub\" of a folder, given by reference (a plain record number is a reference
    // whose sequence is not checked): a FolderPathResult. failingRecord gets the record number that
    // failed.
    int GetFolderPath(uint64_t reference, std::wstring& path, size_t length = 32768,
                      uint64_t* failingRecord = nullptr);
    // Reads the folder record a reference names, through the disk's record cache, into this entry:
    // FolderPathFound, or the FolderPathResult of what it is not (raw: a buffer it may resize).
    int LoadFolder(uint64_t reference, std::vector<uint8_t>& raw);
    // Whether the folder given by reference lies below folderRecord; false where the chain breaks.
    bool IsInsideFolder(uint64_t reference, uint64_t folderRecord);

private:
    // The largest value offset a resident attribute can have inside a record.
    static constexpr uint16_t LargestValueOffset = 534;

    struct VcnExtent
    {
        uint64_t Vcn;
        uint64_t Clusters;
        int64_t Lcn; // may be negative in a damaged run list: never read
        bool Sparse;
    };
    // The cluster of vcn inside the extent; wraps rather than overflows on damaged values.
    static int64_t LcnAt(const VcnExtent& extent, uint64_t vcn)
    {
        return static_cast<int64_t>(static_cast<uint64_t>(extent.Lcn) + (vcn - extent.Vcn));
    }
    struct StreamCache
    {
        std::wstring Name;
        bool RunsBuilt = false;
        std::vector<NtfsRun> Runs;
        std::vector<VcnExtent> Map;
        // Set with the map: whether a run past any volume cut it, and the clusters it maps up to there.
        bool Cut = false;
        uint64_t MappedClusters = 0;
        uint64_t DataSize = ~0ull;
        uint64_t InitializedSize = ~0ull;
        void Reset();
    };

    int ParseAt(const uint8_t* buffer, size_t size, uint64_t recordNumber, bool skipAttributeList,
                std::vector<uint64_t>* visited, int depth);
    void WalkAttributes(uint32_t bufferIndex, uint32_t firstOffset, bool fromExtension);
    int LoadAttributeList(std::vector<uint8_t>& list);
    // A non-resident $ATTRIBUTE_LIST: what its runs hold up to its data size, within what a list can
    // reach (a larger claim is logged); 0 or -1.
    int ReadAttributeList(const MftAttribute& list, std::vector<uint8_t>& block);
    // The bytes of the whole runs that fit in the allocated size.
    uint64_t RunBytes(const std::vector<NtfsRun>& runs, uint64_t allocated) const;
    // The runs' clusters in order into a block of size bytes, zeros past the initialized size.
    int ReadRuns(const std::vector<NtfsRun>& runs, uint64_t allocated, uint64_t size, uint64_t initialized,
                 std::vector<uint8_t>& block);
    void TakeExtensionRecords(const std::vector<uint8_t>& list, std::vector<uint64_t>& visited, int depth);
    bool ExtendsThisRecord(const std::vector<uint8_t>& raw) const;
    const MftAttribute* Indexed(uint32_t type) const;
    void SetIndexed(uint32_t type, size_t position);
    ondrevo::CBoundedBytes BytesOf(const MftAttribute& attribute) const;
    // The first attribute of the type and name, or nullptr.
    const MftAttribute* FirstNamed(uint32_t type, const std::wstring& name) const;
    static bool StoredCompressed(const MftAttribute& attribute);
    // Whether $STANDARD_INFORMATION's file attributes say compressed.
    bool InformationSaysCompressed() const;
    // Logs, once a parse, a $STANDARD_INFORMATION flag that disagrees with the $DATA header.
    void NoteCompressionFlags(bool compressed);
    // The bytes of a resident attribute's value that its record holds.
    uint64_t ResidentValueBytes(const MftAttribute& attribute) const;
    bool NameEquals(const MftAttribute& attribute, const std::wstring& name) const;
    void AddStreamName(const std::wstring& name);

    StreamCache& Cache(const std::wstring& name);
    int BuildStreamMap(StreamCache& cache);
    uint64_t ClusterSize() const;
    // The clusters the volume's runs may name: those its boot sector gives it.
    uint64_t VolumeClusters() const;
    uint8_t* Scratch(size_t size);
    // Reads clusters, losing only what cannot be read: sectors that fail alone, clusters outside the
    // volume or past the source's end are zeros, and failed gets their byte ranges in buffer. False
    // when any byte failed.
    bool ReadClustersChecked(int64_t lcn, uint64_t clusters, uint8_t* buffer,
                             std::vector<UnreadableRun>& failed);
    void StartRead()
    {
        m_lastReadComplete = true;
        m_lastUnread.clear();
    }
    // Bytes [start, end) of the read's destination hold zeros for what could not be read.
    void MarkUnread(uint64_t start, uint64_t end, int error);
    int CopyFromCache(uint8_t* destination, uint64_t offset, uint32_t count);
    void ReadPlain(const StreamCache& cache, uint8_t* destination, uint64_t offset, uint32_t count,
                   const std::atomic<int32_t>* cancel);
    int ReadCompressed(const StreamCache& cache, uint8_t* destination, uint64_t offset, uint32_t count,
                       const std::atomic<int32_t>* cancel);
    // Takes the entries from position up to end; those that meet an unread range are left out (and
    // cut set), and past an entry whose header was not read the walk goes on from the next entry
    // found in the bytes read.
    void CollectIndexEntries(const ondrevo::CBoundedBytes& bytes, uint64_t position, uint64_t end,
                             bool stopAtLast, std::vector<NtfsIndexEntry>& entries,
                             const std::vector<UnreadableRun>* unread = nullptr, bool* cut = nullptr) const;

    CLogicalDisk* m_disk;
    IMftFile* m_mftFile = nullptr; // nullptr: the disk's own $MFT
    uint64_t m_recordNumber = 0;
    std::vector<std::vector<uint8_t>> m_records; // base record first, then the extension records
    std::vector<MftAttribute> m_attributes;
    std::array<uint32_t, 17> m_typeIndex{}; // by type / 0x10: 1-based attribute position
    std::vector<std::wstring> m_streamNames;
    std::array<uint8_t, 42> m_header{};
    StreamCache m_unnamed;
    std::vector<StreamCache> m_named;

    // Record 0 only: the read cache of $MFT records.
    std::unique_ptr<uint8_t[]> m_cache;
    uint64_t m_cacheCapacity = 0;
    uint64_t m_cacheStart = 0;
    uint64_t m_cacheSize = 0;
    std::vector<UnreadableRun> m_cacheFailed; // the bytes of the cache that could not be read

    std::vector<uint8_t> m_scratch; // this entry's own read buffer
    std::vector<uint8_t> m_work;    // compressed data of one unit
    bool m_lastReadComplete = true;
    bool m_compressionNoted = false;            // the disagreement of the two compressed flags was logged
    std::vector<UnreadableRun> m_lastUnread;    // of the last read, see LastReadUnread
    std::vector<UnreadableRun> m_clusterUnread; // of one ReadClustersChecked
    std::vector<UnreadableRun> m_unitUnread;    // of one compression unit's data
    std::vector<UnreadableRun> m_diskUnread;    // of one disk read
    std::vector<UnreadableRun> m_recordUnread;  // of one record handed out of the cache
    std::vector<UnreadableRun> m_volumeUnread;  // see VolumeUnread
};
