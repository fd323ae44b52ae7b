/*
 * Runs the Fast Search of an NTFS volume. NtfsFastSearch opens the MFT, and ScanNtfsRecords walks
 * every record in order through HandleNtfsRecord, which takes the read-ahead's bytes and summary
 * when it has them and otherwise reads and summarises the record itself. HandleNtfsFacts claims
 * live files' first clusters, loads "$Bitmap" when it meets it, works out folder paths through
 * GetNtfsPath and the path cache, holds recycle-bin items for the resolver and hands other deleted
 * items to ReportNtfsItem. The bitmap and the cache carry over from record to record, so deleted
 * files rated before "$Bitmap" is met come out Unknown.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "disk/LogicalDisk.h"
#include "engine/MftRecordBuffer.h"
#include "engine/NtfsPathCache.h"
#include "engine/RecoveryRating.h"
#include "engine/RecycleBinResolver.h"
#include "engine/SearchEngine.h"
#include "engine/fast/MftReadAhead.h"
#include "engine/fast/NtfsRecordFacts.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

RecoveryStatus CSearchEngine::GetNtfsRecoveryStatus(const NtfsRecordFacts& facts, const FoundItem& item,
                                                    int32_t* firstClusterInUse, uint64_t clusterBytes)
{
    // Zeroed first, so the caller sees 0 on every early return.
    if (firstClusterInUse != nullptr)
        *firstClusterInUse = 0;
    if (!item.Deleted)
        return RecoveryStatus::VeryGood;
    // Checked before the data kind: until the bitmap loads, even a resident file rates Unknown.
    if (!NtfsBitmapLoaded)
        return RecoveryStatus::Unknown;
    if (facts.Data == NtfsRecordFacts::DataKind::None)
        return RecoveryStatus::Unknown;
    if (facts.Data == NtfsRecordFacts::DataKind::Resident)
        return RecoveryStatus::VeryGood;
    const CClusterBits inUse(NtfsBitmap);
    const NtfsRunRating rating{inUse, Progress.CancelFlag,
                               Progress.SkipFilesWithOverwrittenFirstCluster != 0};
    // The runs are rated for as many clusters as the item's size needs at this cluster size.
    return rating.Rate(facts.DataRuns, ClustersOfSize(item.Size, clusterBytes), firstClusterInUse);
}

void CSearchEngine::LoadNtfsBitmap(CMFTEntry& entry)
{
    // The limit also keeps the size within the uint32_t the read below takes.
    const uint64_t size = entry.GetDataSize();
    // A real "$Bitmap" has one bit per cluster of at most 2^32 clusters.
    if (size == 0 || size > 0xFFFFFFFFu)
        return;
    try {
        // A failed allocation leaves NtfsBitmapLoaded false, so ratings stay Unknown.
        NtfsBitmap.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        NtfsBitmap = {};
        return;
    }
    // A bitmap with holes would show clusters in use as free.
    if (entry.ReadData(NtfsBitmap.data(), NtfsBitmap.size(), 0, static_cast<uint32_t>(size),
                       &Progress.CancelFlag) == 0 &&
        entry.LastReadComplete() && !Progress.IsCancelled()) {
        // Loaded only when the read returned 0, was complete and was not cancelled; any other
        // outcome empties the buffer so that partial data is never rated against.
        NtfsBitmapLoaded = true;
    } else {
        NtfsBitmap = {};
    }
}

bool CSearchEngine::GetNtfsPath(CLogicalDisk& disk, uint64_t parentReference, CMFTEntry& entry,
                                FoundItem& item, CNtfsPathCache& paths)
{
    // A cached parent answers at once, so each folder's chain is walked for its first item only.
    if (const CNtfsPathCache::Folder* cached = paths.Find(parentReference)) {
        item.FolderPath = cached->Path;
        return cached->InRecycleBin;
    }
    std::wstring partial;
    uint64_t failingRecord = 0;
    // On failure, partial holds the part of the path below the record the walk stopped at, and
    // failingRecord names that record.
    const int result = entry.GetFolderPath(parentReference, partial, 32768, &failingRecord);
    const std::wstring root = disk.GetSourceName() + L":\\";
    std::wstring path;
    if (result == FolderPathFound) {
        path = partial;
    } else if (result == FolderPathUnreadable || result == FolderPathUnparsable ||
               result == FolderPathNotAFolder || result == FolderPathReused) {
        wchar_t madeUp[32];
        // Record 42 gives "$$$Folder00000042", so the path becomes root, that name, a backslash,
        // then partial.
        std::swprintf(madeUp, std::size(madeUp), L"$$$Folder%08llu",
                      static_cast<unsigned long long>(failingRecord));
        // Reported once per cache: a copy of the asking item becomes a size-0 folder at the root,
        // with Unknown status and no first cluster.
        if (paths.AddMadeUpFolder(failingRecord)) {
            FoundItem folder = item;
            folder.Name = madeUp;
            folder.FolderPath = root;
            folder.Size = 0;
            folder.IsFolder = true;
            folder.MftRecord = failingRecord;
            folder.ItemKind = FoundItemKind::SyntheticFolder;
            folder.Status = RecoveryStatus::Unknown;
            folder.FirstCluster = 0;
            ReportItem(folder);
        }
        path = root + madeUp + L"\\" + partial;
    } else {
        // Any other result places the item at the volume's root.
        path = root;
    }
    // Broken chains are cached too, so later items under this parent take the first branch.
    const CNtfsPathCache::Folder& folder = paths.Add(parentReference, std::move(path));
    item.FolderPath = folder.Path;
    return folder.InRecycleBin;
}

bool CSearchEngine::HandleNtfsRecord(CLogicalDisk& disk, CMFTEntry& entry, uint8_t* record, uint64_t number,
                                     CNtfsPathCache& paths, CMftReadAhead* readAhead)
{
    const NtfsRecordFacts* facts = nullptr;
    // Parsing copies the record: one read ahead is parsed where it lies.
    const uint8_t* bytes = readAhead != nullptr ? readAhead->Take(number, &facts) : nullptr;
    if (bytes == nullptr) {
        // A record that cannot be read is skipped, reporting nothing.
        if (disk.ReadMFTEntry(record, number, true) != 0)
            return false;
        bytes = record;
    }
    // entry holds this record once parsed whole; a summary parsed here leaves it there too.
    bool parsed = false;
    NtfsRecordFacts own;
    if (facts == nullptr) {
        // Only a Ready summary counts as parsed; a NeedsRecord one is parsed again below.
        SummariseNtfsRecord(entry, bytes, number, own);
        parsed = own.Kind == NtfsRecordFacts::State::Ready;
        facts = &own;
    }
    if (facts->Kind == NtfsRecordFacts::State::NeedsRecord) {
        // This parse takes the extension records too; if it fails, the record is dropped.
        if (entry.Parse(bytes, number, false) != 0)
            return false;
        // own is overwritten with the whole record's facts, replacing a read-ahead summary as
        // well.
        TakeNtfsRecordFacts(entry, own);
        parsed = true;
        facts = &own;
    }
    return HandleNtfsFacts(disk, *facts, number, entry, bytes, parsed, paths);
}

bool CSearchEngine::HandleNtfsFacts(CLogicalDisk& disk, const NtfsRecordFacts& facts, uint64_t number,
                                    CMFTEntry& entry, const uint8_t* record, bool parsed,
                                    CNtfsPathCache& paths)
{
    if (facts.Kind != NtfsRecordFacts::State::Ready)
        return false;
    FoundItem item;
    item.SourceIndex = LastSourceIndex();
    // The sequence number tells a parent folder from a later file or folder in its record.
    const uint64_t parent = facts.ParentReference;
    item.MftRecord = number;
    item.TimeFormat = FileSystemKind::NTFS;
    item.IsFolder = facts.IsFolder;
    item.Size = facts.Size;
    item.Deleted = facts.Deleted;
    // Parses the whole record at most once, and only when a bin item needs it.
    const auto wholeRecord = [&]() -> CMFTEntry* {
        if (!parsed && entry.Parse(record, number, false) != 0)
            return nullptr;
        parsed = true;
        return &entry;
    };
    // Only items of a recycle bin need their record again: the bin's index files are read from it.
    const auto takeBinItem = [&](bool inBin) {
        // kNotInBin also stands for a bin item whose record could not be parsed.
        if (!inBin)
            return static_cast<int>(CRecycleBinResolver::kNotInBin);
        CMFTEntry* whole = wholeRecord();
        return whole == nullptr ? static_cast<int>(CRecycleBinResolver::kNotInBin)
                                : RecycleBinResolver.TakeNtfsItem(item, *whole);
    };

    if (!item.Deleted) {
        // A first cluster of 0 is unknown and claims nothing.
        if (ClaimedClusters.IsAllocated() && facts.FirstCluster != 0)
            ClaimedClusters.Mark(static_cast<uint32_t>(facts.FirstCluster));
        // Only the first "$Bitmap" met is loaded, and it is never reported as an item.
        if (!NtfsBitmapLoaded && facts.IsBitmapName) {
            if (CMFTEntry* whole = wholeRecord())
                LoadNtfsBitmap(*whole);
            return false;
        }
        // Live files in a bin are held to be renamed.
        takeBinItem(GetNtfsPath(disk, parent, entry, item, paths));
        return false;
    }
    // The filter is set only for the searches below a chosen folder.
    if (m_takesDeletedParent && !m_takesDeletedParent(parent))
        return false;

    item.Name = facts.Name;
    if (SkipsTemporaryFile(item.Name))
        return false;
    // Bin items are held by the resolver and reported later by ReportNtfsPendingItems.
    if (takeBinItem(GetNtfsPath(disk, parent, entry, item, paths)) != CRecycleBinResolver::kNotInBin)
        return false;
    return ReportNtfsItem(disk, facts, item);
}

bool CSearchEngine::ReportNtfsItem(CLogicalDisk& disk, CMFTEntry& entry, FoundItem& item)
{
    NtfsRecordFacts facts;
    // For held items, the details come from the parsed entry, with the runs.
    TakeNtfsRecordDetails(entry, facts, true);
    return ReportNtfsItem(disk, facts, item);
}

bool CSearchEngine::ReportNtfsItem(CLogicalDisk& disk, const NtfsRecordFacts& facts, FoundItem& item)
{
    item.FirstCluster = facts.FirstCluster;
    if (item.FirstCluster != 0)
        ClaimedClusters.Mark(static_cast<uint32_t>(item.FirstCluster));
    item.ItemKind = item.IsFolder ? FoundItemKind::Folder : FoundItemKind::File;
    if (facts.HasTimes) {
        item.Modified = facts.Modified;
        item.Created = facts.Created;
        item.Accessed = facts.Accessed;
    }
    // Folders keep Unknown; only files are rated and typed.
    item.Status = RecoveryStatus::Unknown;
    if (!item.IsFolder) {
        int32_t firstClusterInUse = 0;
        item.Status = GetNtfsRecoveryStatus(facts, item, &firstClusterInUse,
                                            static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize);
        // Both skip preferences return false before the item is reported or counted.
        if (Progress.SkipOverwrittenFiles != 0 && item.Status == RecoveryStatus::Overwritten)
            return false;
        if (Progress.SkipFilesWithOverwrittenFirstCluster != 0 && firstClusterInUse == 1)
            return false;
        DetermineItemType(disk, item);
    }
    ReportItem(item);
    // Counted only after the item is reported.
    if (item.IsFolder)
        ++Progress.FoldersFound;
    else
        ++Progress.FilesFound;
    return true;
}

int32_t CSearchEngine::NtfsFastSearch(CLogicalDisk& disk)
{
    DiskSource source;
    disk.GetSource(source);
    ScannedSources.Append(source);
    // Cleared so that an earlier volume's bitmap does not rate this one.
    NtfsBitmapLoaded = false;
    NtfsBitmap = {};
    disk.OpenMFTFile();
    const uint64_t count = disk.MftRecordCount;
    // The progress counter holds at most UINT32_MAX records.
    Progress.MftEntryCount = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
    ReportProgress();

    std::vector<uint8_t> record;
    // -1 when no buffer for one record can be made.
    if (!MakeMftRecordBuffer(disk, record))
        return -1;
    RecycleBinResolver.Clear();
    CNtfsPathCache paths;
    // After a cancel it returns 0 without reporting the held bin items.
    if (!ScanNtfsRecords(disk, record, paths))
        return 0;
    ReportNtfsPendingItems(disk, nullptr);
    // The loop stores each record's index before handling it, so the count is filled in here.
    Progress.MftEntriesScanned = Progress.MftEntryCount.load();
    return 0;
}

bool CSearchEngine::ScanNtfsRecords(CLogicalDisk& disk, std::vector<uint8_t>& record, CNtfsPathCache& paths)
{
    CMFTEntry entry(&disk);
    const uint64_t count = disk.MftRecordCount;
    // The records are read ahead, in large blocks on a thread of their own, and summed up on the
    // other cores, while the scan walks them here in order.
    const unsigned parseThreads = MftParseThreads < 0 ? CMftReadAhead::ParseThreadsForMachine()
                                                      : static_cast<unsigned>(MftParseThreads);
    auto readAhead = std::make_unique<CMftReadAhead>(disk, Progress.CancelFlag, parseThreads);
    // Without read-ahead, every record is read from the disk in HandleNtfsRecord.
    if (!readAhead->Start())
        readAhead.reset();
    for (uint64_t i = 0; i < count; ++i) {
        if (Progress.IsCancelled())
            return false;
        Progress.MftEntriesScanned = static_cast<uint32_t>(std::min<uint64_t>(i, UINT32_MAX));
        // An exception in one record is logged with its number, and the scan goes on with the
        // next.
        try {
            HandleNtfsRecord(disk, entry, record.data(), i, paths, readAhead.get());
        } catch (...) {
            theLog.IndentLevel = 0;
            theLog.Printf("NTFS fast search internal error! MFT entry: 0x%llx",
                          static_cast<unsigned long long>(i));
        }
    }
    return true;
}
