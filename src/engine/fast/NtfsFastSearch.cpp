#include "engine/fast/NtfsFastSearch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <utility>

#include "disk/LogicalDisk.h"
#include "engine/MftRecordBuffer.h"
#include "engine/RecoveryRating.h"
#include "engine/RecycleBinResolver.h"
#include "engine/fast/MftReadAhead.h"
#include "engine/fast/NtfsRecordFacts.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

namespace {

constexpr uint64_t RootFolderRecord = 5;

// Record numbers of references are taken from their low 32 bits, as the folder walks take them.
uint64_t RecordOf(uint64_t reference)
{
    return reference & 0xFFFFFFFF;
}

void LogInternalError(uint64_t record)
{
    theLog.IndentLevel = 0;
    theLog.Printf("NTFS fast search internal error! MFT entry: 0x%llx",
                  static_cast<unsigned long long>(record));
}

} // namespace

CNtfsFastSearch::CNtfsFastSearch(CSearchEngine& engine, CLogicalDisk& disk)
    : m_engine(engine), m_disk(disk), m_folder(&disk),
      m_typing(engine, disk, [this](FoundItem& item) { Publish(item); })
{
}

RecoveryStatus CNtfsFastSearch::GetRecoveryStatus(const NtfsRecordFacts& facts, const FoundItem& item,
                                                  int32_t* firstClusterInUse, uint64_t clusterBytes) const
{
    if (firstClusterInUse != nullptr)
        *firstClusterInUse = 0;
    if (!item.Deleted)
        return RecoveryStatus::VeryGood;
    if (!m_inUse.IsLoaded())
        return RecoveryStatus::Unknown;
    if (facts.Data == NtfsRecordFacts::DataKind::None)
        return RecoveryStatus::Unknown;
    if (facts.Data == NtfsRecordFacts::DataKind::Resident)
        return RecoveryStatus::VeryGood;
    const CClusterBits inUse = m_inUse.Bits();
    const SearchProgress& progress = m_engine.Progress;
    const NtfsRunRating rating{inUse, progress.CancelFlag,
                               progress.SkipFilesWithOverwrittenFirstCluster != 0};
    return rating.Rate(facts.DataRuns, ClustersOfSize(item.Size, clusterBytes), firstClusterInUse);
}

bool CNtfsFastSearch::GetPath(uint64_t parentReference, FoundItem& item)
{
    const CNtfsPathCache::Folder* folder = &FolderOf(parentReference, item);
    if (item.IsFolder)
        if (const CNtfsPathCache::Folder* cut = m_paths.CycleCut(item.MftRecord))
            folder = cut;
    item.FolderPath = folder->Path;
    return folder->InRecycleBin;
}

const CNtfsPathCache::Folder& CNtfsFastSearch::FolderOf(uint64_t reference, const FoundItem& item)
{
    if (const CNtfsPathCache::Folder* known = m_paths.Find(reference))
        return *known;
    // The folders up to the first whose path is known (or the root, or where the chain breaks) are
    // read once each, then each gets its path as its name below its parent's, from the top down:
    // every folder is read and named once per scan, however long the chains that share it.
    struct Link
    {
        uint64_t Reference;
        std::wstring Name;
    };
    std::vector<Link> chain;
    std::unordered_set<uint64_t> met;
    const CNtfsPathCache::Folder* above = nullptr;
    bool cycle = false;
    for (;;) {
        const uint64_t record = RecordOf(reference);
        if (record <= RootFolderRecord) {
            above = &m_paths.Root();
            break;
        }
        if (const CNtfsPathCache::Folder* known = m_paths.Find(reference)) {
            above = known;
            break;
        }
        // A folder met again closes a cycle of parents: the path stops there, below a made-up
        // folder, as it does where a record on the way cannot serve.
        if (!met.insert(record).second) {
            above = &MadeUpFolder(record, item);
            cycle = true;
            break;
        }
        const int loaded = m_folder.LoadFolder(reference, m_folderRecord);
        if (loaded == FolderPathNoMemory) {
            above = &m_paths.Root();
            break;
        }
        if (loaded != FolderPathFound) {
            above = &m_paths.Alias(reference, MadeUpFolder(record, item));
            break;
        }
        chain.push_back({reference, m_folder.GetFileName()});
        reference = m_folder.GetParentReference();
    }
    const CNtfsPathCache::Folder* madeUp = above;
    for (auto link = chain.rbegin(); link != chain.rend(); ++link)
        above = &m_paths.AddChild(link->Reference, *above, link->Name);
    if (cycle)
        m_paths.CutCycle(RecordOf(chain.back().Reference), *madeUp);
    return *above;
}

const CNtfsPathCache::Folder& CNtfsFastSearch::MadeUpFolder(uint64_t record, const FoundItem& item)
{
    wchar_t madeUp[32];
    std::swprintf(madeUp, std::size(madeUp), L"$$$Folder%08llu", static_cast<unsigned long long>(record));
    bool created = false;
    const CNtfsPathCache::Folder& folder = m_paths.MadeUpFolder(record, madeUp, created);
    if (created) {
        FoundItem shown = item;
        shown.Name = madeUp;
        shown.FolderPath = m_paths.Root().Path;
        shown.Size = 0;
        shown.IsFolder = true;
        shown.MftRecord = record;
        shown.ItemKind = FoundItemKind::SyntheticFolder;
        shown.Status = RecoveryStatus::Unknown;
        shown.FirstCluster = 0;
        m_typing.Add(shown, false);
    }
    return folder;
}

bool CNtfsFastSearch::HandleRecord(CMFTEntry& entry, uint8_t* record, uint64_t number,
                                   CMftReadAhead* readAhead)
{
    const NtfsRecordFacts* facts = nullptr;
    // Parsing copies the record: one read ahead is parsed where it lies.
    bool withheld = false;
    const uint8_t* bytes = readAhead != nullptr ? readAhead->Take(number, &facts, &withheld) : nullptr;
    if (withheld)
        return false; // its sectors failed in the read ahead: read alone they would fail again
    if (bytes == nullptr) {
        if (m_disk.ReadMFTEntry(record, number, true) != 0)
            return false;
        bytes = record;
    }
    // entry holds this record once parsed whole; a summary parsed here leaves it there too.
    bool parsed = false;
    NtfsRecordFacts own;
    if (facts == nullptr) {
        SummariseNtfsRecord(entry, bytes, number, own);
        parsed = own.Kind == NtfsRecordFacts::State::Ready;
        facts = &own;
    }
    if (facts->Kind == NtfsRecordFacts::State::NeedsRecord) {
        if (entry.Parse(bytes, number, false) != 0)
            return false;
        TakeNtfsRecordFacts(entry, own);
        parsed = true;
        facts = &own;
    }
    return HandleFacts(*facts, number, entry, bytes, parsed);
}

bool CNtfsFastSearch::HandleFacts(const NtfsRecordFacts& facts, uint64_t number, CMFTEntry& entry,
                                  const uint8_t* record, bool parsed)
{
    if (facts.Kind != NtfsRecordFacts::State::Ready)
        return false;
    FoundItem item;
    item.SourceIndex = m_engine.LastSourceIndex();
    // The sequence number tells a parent folder from a later file or folder in its record.
    const uint64_t parent = facts.ParentReference;
    item.MftRecord = number;
    item.TimeFormat = FileSystemKind::NTFS;
    item.IsFolder = facts.IsFolder;
    item.Size = facts.Size;
    item.Deleted = facts.Deleted;
    const auto wholeRecord = [&]() -> CMFTEntry* {
        if (!parsed && entry.Parse(record, number, false) != 0)
            return nullptr;
        parsed = true;
        return &entry;
    };
    // Only items of a recycle bin need their record again: the bin's index files are read from it.
    const auto takeBinItem = [&](bool inBin) {
        if (!inBin)
            return static_cast<int>(CRecycleBinResolver::kNotInBin);
        CMFTEntry* whole = wholeRecord();
        return whole == nullptr ? static_cast<int>(CRecycleBinResolver::kNotInBin)
                                : m_engine.RecycleBinResolver.TakeNtfsItem(item, *whole);
    };

    if (!item.Deleted) {
        if (m_engine.ClaimedClusters.IsAllocated() && facts.FirstCluster != 0)
            m_engine.ClaimedClusters.Mark(static_cast<uint32_t>(facts.FirstCluster));
        if (!m_inUse.IsLoaded() && facts.IsBitmapName) {
            if (CMFTEntry* whole = wholeRecord())
                m_inUse.Load(*whole, m_engine.Progress.CancelFlag, m_disk.ClusterCount);
            return false;
        }
        // Live files in a bin are held to be renamed.
        takeBinItem(GetPath(parent, item));
        return false;
    }
    if (m_takesDeletedParent && !m_takesDeletedParent(parent))
        return false;

    item.Name = facts.Name;
    if (m_engine.SkipsTemporaryFile(item.Name))
        return false;
    if (takeBinItem(GetPath(parent, item)) != CRecycleBinResolver::kNotInBin)
        return false;
    return ReportItem(facts, item, record);
}

bool CNtfsFastSearch::ReportItem(CMFTEntry& entry, FoundItem& item)
{
    NtfsRecordFacts facts;
    TakeNtfsRecordDetails(entry, facts, true);
    return ReportItem(facts, item, nullptr);
}

bool CNtfsFastSearch::ReportItem(const NtfsRecordFacts& facts, FoundItem& item, const uint8_t* record)
{
    const SearchProgress& progress = m_engine.Progress;
    item.FirstCluster = facts.FirstCluster;
    if (item.FirstCluster != 0)
        m_engine.ClaimedClusters.Mark(static_cast<uint32_t>(item.FirstCluster));
    item.ItemKind = item.IsFolder ? FoundItemKind::Folder : FoundItemKind::File;
    if (facts.HasTimes) {
        item.Modified = facts.Modified;
        item.Created = facts.Created;
        item.Accessed = facts.Accessed;
    }
    item.Status = RecoveryStatus::Unknown;
    if (!item.IsFolder) {
        int32_t firstClusterInUse = 0;
        item.Status = GetRecoveryStatus(facts, item, &firstClusterInUse,
                                        static_cast<uint64_t>(m_disk.SectorsPerCluster) * m_disk.SectorSize);
        if (progress.SkipOverwrittenFiles != 0 && item.Status == RecoveryStatus::Overwritten)
            return false;
        if (progress.SkipFilesWithOverwrittenFirstCluster != 0 && firstClusterInUse == 1)
            return false;
    }
    m_typing.Add(item, !item.IsFolder, record);
    return true;
}

void CNtfsFastSearch::Publish(FoundItem& item)
{
    SearchProgress& progress = m_engine.Progress;
    const bool counted = item.ItemKind != FoundItemKind::SyntheticFolder;
    const bool folder = item.IsFolder;
    try {
        m_engine.ReportItem(item);
    } catch (...) {
        // Reports come later than the record's own guarded block: the item costs itself only.
        LogInternalError(item.MftRecord);
        return;
    }
    if (!counted)
        return;
    if (folder)
        ++progress.FoldersFound;
    else
        ++progress.FilesFound;
}

int32_t CNtfsFastSearch::Run()
{
    SearchProgress& progress = m_engine.Progress;
    DiskSource source;
    m_disk.GetSource(source);
    m_engine.ScannedSources.Append(source);
    m_disk.OpenMFTFile();
    const uint64_t count = m_disk.MftRecordCount;
    progress.MftEntryCount = count;
    m_engine.ReportProgress();

    std::vector<uint8_t> record;
    if (!MakeMftRecordBuffer(m_disk, record))
        return -1;
    m_engine.RecycleBinResolver.Clear();
    if (!ScanRecords(record, nullptr))
        return 0;
    ReportPendingItems(nullptr);
    progress.MftEntriesScanned = progress.MftEntryCount.load();
    return 0;
}

bool CNtfsFastSearch::ScanRecords(std::vector<uint8_t>& record, ParentFilter takesDeletedParent)
{
    SearchProgress& progress = m_engine.Progress;
    m_takesDeletedParent = std::move(takesDeletedParent);
    // The scan may be made before its volume is opened (the Complete Search makes it with the
    // search): the paths start from the volume's name as the open volume gives it.
    m_paths.Restart(m_disk.GetSourceName() + L":\\");
    CMFTEntry entry(&m_disk);
    const uint64_t count = m_disk.MftRecordCount;
    // The records are read ahead, in large blocks on a thread of their own, and summed up on the
    // other cores, while the scan walks them here in order.
    const unsigned parseThreads = m_engine.MftParseThreads < 0
                                      ? CMftReadAhead::ParseThreadsForMachine()
                                      : static_cast<unsigned>(m_engine.MftParseThreads);
    auto readAhead = std::make_unique<CMftReadAhead>(m_disk, progress.CancelFlag, parseThreads);
    if (!readAhead->Start())
        readAhead.reset();
    // Files found are typed on threads of their own while the scan goes on and shown as soon as
    // they are typed; everything they hold is reported before the scan ends, so that what follows
    // it (the recycle-bin items held back, the raw pass's use of the scan's findings) comes after,
    // as it always has. A stopped scan shows what it found so far.
    m_typing.Start();
    for (uint64_t i = 0; i < count; ++i) {
        if (progress.IsCancelled()) {
            m_typing.Drain();
            m_typing.Stop();
            return false;
        }
        progress.MftEntriesScanned = i;
        if (m_engine.WalkStepTaken)
            m_engine.WalkStepTaken(i);
        try {
            HandleRecord(entry, record.data(), i, readAhead.get());
        } catch (...) {
            LogInternalError(i);
        }
        m_typing.ReportTyped();
    }
    const bool drained = m_typing.Drain();
    m_typing.Stop();
    return drained;
}

void CNtfsFastSearch::ReportPendingItems(const CSearchEngine::PendingItemFilter& keep)
{
    std::vector<FoundItem> pending = m_engine.ResolvePendingItems(m_disk, keep);
    std::vector<uint8_t> record;
    if (pending.empty() || !MakeMftRecordBuffer(m_disk, record))
        return;
    CMFTEntry entry(&m_disk);
    for (FoundItem& item : pending) {
        if (m_engine.Progress.IsCancelled())
            return;
        try {
            if (m_disk.ReadMFTEntry(record.data(), item.MftRecord, false) != 0 ||
                entry.Parse(record.data(), item.MftRecord, false) != 0)
                continue;
            item.SourceIndex = m_engine.LastSourceIndex();
            ReportItem(entry, item);
        } catch (...) {
            LogInternalError(item.MftRecord);
        }
    }
}
