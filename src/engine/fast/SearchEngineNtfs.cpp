#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "disk/LogicalDisk.h"
#include "engine/RecoveryRating.h"
#include "engine/SearchEngine.h"
#include "engine/fast/MftReadAhead.h"
#include "engine/fast/MftRecordBuffer.h"
#include "engine/fast/NtfsPathCache.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

namespace {

// Parents below this are the records without a name and the system files below them.
constexpr uint32_t FirstUserParentRecord = 5;
constexpr uint64_t NoCluster = ~uint64_t{0};

uint64_t FirstClusterOf(const CMFTEntry& entry)
{
    const uint64_t cluster = entry.GetFirstCluster();
    return cluster == NoCluster ? 0 : cluster;
}

const MftAttribute* FirstDataAttribute(const CMFTEntry& entry)
{
    for (const MftAttribute& attribute : entry.Attributes())
        if (attribute.Type == AttrData)
            return &attribute;
    return nullptr;
}

} // namespace

RecoveryStatus CSearchEngine::GetNtfsRecoveryStatus(CMFTEntry& entry, const FoundItem& item,
                                                    int32_t* firstClusterInUse, uint64_t clusterBytes)
{
    if (firstClusterInUse != nullptr)
        *firstClusterInUse = 0;
    if (!item.Deleted)
        return RecoveryStatus::VeryGood;
    if (!NtfsBitmapLoaded)
        return RecoveryStatus::Unknown;
    const MftAttribute* data = FirstDataAttribute(entry);
    if (data == nullptr)
        return RecoveryStatus::Unknown;
    if (!data->NonResident)
        return RecoveryStatus::VeryGood;
    const CClusterBits inUse(NtfsBitmap);
    const NtfsRunRating rating{inUse, Progress.CancelFlag,
                               Progress.SkipFilesWithOverwrittenFirstCluster != 0};
    return rating.Rate(entry.GetDataRuns(), ClustersOfSize(item.Size, clusterBytes), firstClusterInUse);
}

void CSearchEngine::LoadNtfsBitmap(CMFTEntry& entry)
{
    const uint64_t size = entry.GetDataSize();
    // A real "$Bitmap" has one bit per cluster of at most 2^32 clusters.
    if (size == 0 || size > 0xFFFFFFFFu)
        return;
    try {
        NtfsBitmap.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        NtfsBitmap = {};
        return;
    }
    // A bitmap with holes would show clusters in use as free.
    if (entry.ReadData(NtfsBitmap.data(), NtfsBitmap.size(), 0, static_cast<uint32_t>(size),
                       &Progress.CancelFlag) == 0 &&
        entry.LastReadComplete() && !Progress.IsCancelled()) {
        NtfsBitmapLoaded = true;
    } else {
        NtfsBitmap = {};
    }
}

void CSearchEngine::GetNtfsPath(CLogicalDisk& disk, uint64_t parentReference, CMFTEntry& entry,
                                FoundItem& item, CNtfsPathCache& paths)
{
    if (const std::wstring* cached = paths.Find(parentReference)) {
        item.FolderPath = *cached;
        return;
    }
    std::wstring partial;
    uint64_t failingRecord = 0;
    const int result = entry.GetFolderPath(parentReference, partial, 32768, &failingRecord);
    const std::wstring root = disk.GetSourceName() + L":\\";
    std::wstring path;
    if (result == FolderPathFound) {
        path = partial;
    } else if (result == FolderPathUnreadable || result == FolderPathUnparsable ||
               result == FolderPathNotAFolder || result == FolderPathReused) {
        wchar_t madeUp[32];
        std::swprintf(madeUp, std::size(madeUp), L"$$$Folder%08llu",
                      static_cast<unsigned long long>(failingRecord));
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
        path = root;
    }
    item.FolderPath = paths.Add(parentReference, std::move(path));
}

bool CSearchEngine::HandleNtfsRecord(CLogicalDisk& disk, CMFTEntry& entry, uint8_t* record, uint64_t number,
                                     CNtfsPathCache& paths, CMftReadAhead* readAhead)
{
    // Parsing copies the record: one read ahead is parsed where it lies.
    const uint8_t* bytes = readAhead != nullptr ? readAhead->Take(number) : nullptr;
    if (bytes == nullptr) {
        if (disk.ReadMFTEntry(record, number, true) != 0)
            return false;
        bytes = record;
    }
    FoundItem item;
    item.Deleted = true;
    item.SourceIndex = LastSourceIndex();
    if (entry.Parse(bytes, number, false) != 0)
        return false;
    // The sequence number tells a parent folder from a later file or folder in its record.
    const uint64_t parent = entry.GetParentReference();
    if (entry.GetParentRecord() < FirstUserParentRecord)
        return false;
    item.MftRecord = number;
    item.TimeFormat = FileSystemKind::NTFS;
    item.IsFolder = entry.IsDirectory();
    item.Size = entry.GetDataSize();
    if (!item.IsFolder && item.Size == 0)
        return false;
    item.Deleted = entry.IsDeleted();

    if (!item.Deleted) {
        if (ClaimedClustersAllocated) {
            const uint64_t first = FirstClusterOf(entry);
            if (first != 0)
                ClaimCluster(static_cast<uint32_t>(first));
        }
        const std::wstring name = entry.GetFileName();
        if (!NtfsBitmapLoaded && name == L"$Bitmap") {
            LoadNtfsBitmap(entry);
            return false;
        }
        GetNtfsPath(disk, parent, entry, item, paths);
        // The bins' index files are read here; live files in a bin are held to be renamed.
        RecycleBinResolver.TakeNtfsItem(item, entry);
        return false;
    }
    if (m_takesDeletedParent && !m_takesDeletedParent(parent))
        return false;

    item.Name = entry.GetFileName();
    if (SkipsTemporaryFile(item.Name))
        return false;
    GetNtfsPath(disk, parent, entry, item, paths);
    if (RecycleBinResolver.TakeNtfsItem(item, entry) != CRecycleBinResolver::kNotInBin)
        return false;
    return ReportNtfsItem(disk, entry, item);
}

bool CSearchEngine::ReportNtfsItem(CLogicalDisk& disk, CMFTEntry& entry, FoundItem& item)
{
    item.FirstCluster = FirstClusterOf(entry);
    if (item.FirstCluster != 0)
        ClaimCluster(static_cast<uint32_t>(item.FirstCluster));
    item.ItemKind = item.IsFolder ? FoundItemKind::Folder : FoundItemKind::File;
    entry.GetTimes(&item.Modified, &item.Created, &item.Accessed);
    item.Status = RecoveryStatus::Unknown;
    if (!item.IsFolder) {
        int32_t firstClusterInUse = 0;
        item.Status = GetNtfsRecoveryStatus(entry, item, &firstClusterInUse,
                                            static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize);
        if (Progress.SkipOverwrittenFiles != 0 && item.Status == RecoveryStatus::Overwritten)
            return false;
        if (Progress.SkipFilesWithOverwrittenFirstCluster != 0 && firstClusterInUse == 1)
            return false;
        DetermineItemType(disk, item);
    }
    ReportItem(item);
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
    NtfsBitmapLoaded = false;
    NtfsBitmap = {};
    disk.OpenMFTFile();
    const uint64_t count = disk.MftRecordCount;
    Progress.MftEntryCount = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
    ReportProgress();

    std::vector<uint8_t> record;
    if (!MakeMftRecordBuffer(disk, record))
        return -1;
    RecycleBinResolver.Clear();
    CNtfsPathCache paths;
    if (!ScanNtfsRecords(disk, record, paths))
        return 0;
    ReportNtfsPendingItems(disk, nullptr);
    Progress.MftEntriesScanned = Progress.MftEntryCount.load();
    return 0;
}

bool CSearchEngine::ScanNtfsRecords(CLogicalDisk& disk, std::vector<uint8_t>& record, CNtfsPathCache& paths)
{
    CMFTEntry entry(&disk);
    const uint64_t count = disk.MftRecordCount;
    // The records are read ahead, in large blocks on a thread of their own, while these are parsed.
    auto readAhead = std::make_unique<CMftReadAhead>(disk, Progress.CancelFlag);
    if (!readAhead->Start())
        readAhead.reset();
    for (uint64_t i = 0; i < count; ++i) {
        if (Progress.IsCancelled())
            return false;
        Progress.MftEntriesScanned = static_cast<uint32_t>(std::min<uint64_t>(i, UINT32_MAX));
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
