#include <algorithm>
#include <iterator>
#include <new>

#include "disk/LogicalDisk.h"
#include "engine/FatEntryItem.h"
#include "engine/SearchEngine.h"
#include "engine/fast/FatFastSearch.h"
#include "filesystems/FatChain.h"
#include "filesystems/FatFolderReader.h"
#include "foundation/ByteOrder.h"
#include "foundation/LogFile.h"

namespace {

// Folders larger than this are not read.
constexpr uint32_t LargestFolderBytes = 0x3000000;
constexpr size_t FolderBufferBytes = 0x100000;
// Deeper than any path that fits 260 characters; ends the walk of a crafted folder loop even when
// the visited-folder bitmap could not be allocated.
constexpr uint32_t DeepestFolderLevel = 130;

bool IsFolderStart(const uint8_t* bytes, size_t size)
{
    return size >= 4 && bytes[0] == '.' && bytes[1] == ' ' && bytes[2] == ' ' && bytes[3] == ' ';
}

// Whether the folder starting at cluster `child` names the folder being walked in its ".." entry.
// The cluster of a deleted folder may since hold another folder, whose entries belong under its
// own path.
bool FolderNamesParent(CLogicalDisk& disk, uint32_t child, uint32_t parent, bool parentIsRoot)
{
    std::vector<uint8_t> bytes(uint64_t(disk.SectorsPerCluster) * disk.SectorSize);
    std::vector<UnreadableRun> unreadable;
    if (bytes.size() < 64)
        return false;
    // Unreadable sectors after the ".." entry do not hide it.
    const int read = disk.ReadClusters(child, 1, bytes.data(), &unreadable);
    if (read != 0 && (read != SectorsUnreadable || unreadable.front().Start < 64))
        return false;
    static constexpr char kDotDot[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (!std::equal(std::begin(kDotDot), std::end(kDotDot), bytes.begin() + 32))
        return false;
    uint32_t named = ondrevo::LoadU16LE(&bytes[32 + 26]);
    if (disk.FileSystem == FileSystemKind::FAT32)
        named |= uint32_t(ondrevo::LoadU16LE(&bytes[32 + 20])) << 16;
    // A folder in the root names cluster 0; some systems write the FAT32 root's own cluster.
    if (parentIsRoot)
        return named == 0 || (disk.FileSystem == FileSystemKind::FAT32 && named == disk.RootLocation);
    return named == parent;
}

// The bytes of one folder: in the walk's buffer when they fit, else in their own block.
class CFolderBytes
{
public:
    CFolderBytes(std::vector<uint8_t>& shared, uint32_t size) : m_size(size)
    {
        if (size <= FolderBufferBytes) {
            // The buffer grows to the largest folder met, not to its limit: most volumes hold
            // only folders of a few clusters.
            if (shared.size() < size) {
                shared.reserve(size);
                shared.resize(size);
            }
            m_data = shared.data();
        } else {
            m_own.resize(size);
            m_data = m_own.data();
        }
        // A failed read must not leave an earlier folder's entries to be parsed again.
        std::fill_n(m_data, size, 0);
    }
    uint8_t* Data() { return m_data; }
    uint32_t Size() const { return m_size; }

private:
    std::vector<uint8_t> m_own;
    uint8_t* m_data = nullptr;
    uint32_t m_size;
};

// Rates a file that a FAT directory entry describes: false when a skip preference drops it.
bool RateFatFile(CSearchEngine& engine, CLogicalDisk& disk, FoundItem& item,
                 const CNtfsInUseBitmap* ntfsInUse)
{
    const SearchProgress& progress = engine.Progress;
    int32_t firstClusterInUse = 0;
    item.Status = engine.GetRecoveryStatus(disk, item, &firstClusterInUse, ntfsInUse);
    if (progress.SkipOverwrittenFiles != 0 && item.Status == RecoveryStatus::Overwritten)
        return false;
    return progress.SkipFilesWithOverwrittenFirstCluster == 0 || firstClusterInUse != 1;
}

} // namespace

int32_t CSearchEngine::LastSourceIndex() const
{
    return static_cast<int32_t>(ScannedSources.Count()) - 1;
}

bool CSearchEngine::SkipsTemporaryFile(const std::wstring& name) const
{
    if (Progress.SkipTemporaryFiles == 0 || name.size() < 4)
        return false;
    const std::wstring tail = name.substr(name.size() - 4);
    return tail == L".tmp" || tail == L".TMP" || tail == L".bak" || tail == L".BAK" || tail == L".~~~";
}

bool CSearchEngine::RateAndReportFatFile(CLogicalDisk& disk, FoundItem& item,
                                         const CNtfsInUseBitmap* ntfsInUse)
{
    if (!RateFatFile(*this, disk, item, ntfsInUse))
        return false;
    ReportItem(item);
    return true;
}

CFatFastSearch::CFatFastSearch(CSearchEngine& engine, CLogicalDisk& disk)
    : m_engine(engine), m_disk(disk), m_typing(engine, disk, [this](FoundItem& item) { Publish(item); })
{
}

void CFatFastSearch::Publish(FoundItem& item)
{
    SearchProgress& progress = m_engine.Progress;
    const bool folder = item.IsFolder;
    m_engine.ReportItem(item);
    if (folder)
        ++progress.FoldersFound;
    else
        ++progress.FilesFound;
}

bool CFatFastSearch::IsFat16Root(bool root) const
{
    return root && m_disk.FileSystem == FileSystemKind::FAT16;
}

void CFatFastSearch::AddPercent(double share)
{
    SearchProgress& progress = m_engine.Progress;
    progress.Percent.store(progress.Percent.load() + share);
}

void CFatFastSearch::StartWalk()
{
    m_visitedFolders.Allocate(m_disk);
    m_depth = 0;
    m_typing.Start();
}

bool CFatFastSearch::FinishWalk()
{
    const bool drained = m_typing.Drain();
    m_typing.Stop();
    return drained;
}

int32_t CFatFastSearch::Run()
{
    DiskSource source;
    m_disk.GetSource(source);
    m_engine.ScannedSources.Append(source);
    const std::wstring rootPath = m_disk.GetSourceName() + L":\\";

    m_engine.Progress.Percent = 0.0;
    m_engine.ReportProgress();
    StartWalk();
    m_engine.RecycleBinResolver.Clear();

    const int32_t result = ScanFolder(m_disk.RootLocation, rootPath, 0, true, 100.0, nullptr, false);
    FinishWalk();
    if (!m_engine.Progress.IsCancelled())
        m_engine.ReportFatPendingItems(m_disk, nullptr);

    m_engine.Progress.Percent = 100.0;
    m_engine.ReportProgress();
    return result;
}

int32_t CFatFastSearch::ReadFolderEntries(uint32_t cluster, uint32_t knownSize, bool root,
                                          std::vector<FatDirEntry>& entries)
{
    SearchProgress& progress = m_engine.Progress;
    const bool fat16Root = IsFat16Root(root);
    uint32_t bytes = 0;
    if (fat16Root) {
        bytes = static_cast<uint32_t>(m_disk.RootEntryCount) * 32;
        if (bytes == 0 || bytes > LargestFolderBytes)
            return -2;
    } else {
        bytes = knownSize != 0 ? knownSize : GetFatChainSize(&m_disk, cluster, &progress.CancelFlag);
        if (bytes == 0 || bytes > LargestFolderBytes)
            return -4;
    }
    std::unique_ptr<CFolderBytes> folder;
    try {
        folder = std::make_unique<CFolderBytes>(m_folderBuffer, bytes);
    } catch (const std::bad_alloc&) {
        return fat16Root ? -3 : -5;
    }
    // A read that fails leaves zeros, which end the listing, except where sectors were found
    // unreadable: the entries after those are read.
    std::vector<UnreadableRun> unreadable;
    if (fat16Root) {
        m_disk.ReadSectors(cluster, bytes / m_disk.SectorSize, folder->Data(), &unreadable);
        m_disk.ReadFAT();
    } else if (knownSize != 0) {
        ReadFatClusters(&m_disk, cluster, bytes, folder->Data(), &progress.CancelFlag, nullptr, &unreadable);
    } else {
        ReadFatChain(&m_disk, cluster, bytes, folder->Data(), &progress.CancelFlag, nullptr, &unreadable);
    }
    if (progress.IsCancelled())
        return 1;
    const bool startUnreadable = !unreadable.empty() && unreadable.front().Start == 0;
    if (!root && !startUnreadable && !IsFolderStart(folder->Data(), folder->Size()))
        return 1;
    CFatFolderReader reader(folder->Data(), folder->Size(),
                            root ? FatFolderPlace::Root : FatFolderPlace::Subfolder, &m_disk,
                            m_disk.FileSystem == FileSystemKind::FAT32);
    reader.SkipUnreadable(std::move(unreadable));
    reader.ReadEntries(entries);
    return 0;
}

int32_t CFatFastSearch::ScanFolder(uint32_t cluster, const SharedPath& path, uint32_t knownSize, bool root,
                                   double share, const FatDirEntry* folderEntry, bool parentDeleted)
{
    SearchProgress& progress = m_engine.Progress;
    const bool fat16Root = IsFat16Root(root);
    if (cluster == 0 || (!fat16Root && cluster > m_disk.ClusterCount))
        return -1;
    if (folderEntry != nullptr) {
        const bool underLocalSettings = path.find(L"Local Settings\\") != std::wstring::npos;
        if (progress.SkipTemporaryFolders != 0 && folderEntry->Name == L"Temp" && underLocalSettings)
            return 0;
        if (progress.Mode != SearchMode::TemporaryInternetFiles &&
            progress.SkipTemporaryInternetFolders != 0 && folderEntry->Name == L"Temporary Internet Files" &&
            underLocalSettings)
            return 0;
    }
    if (progress.IsCancelled() || m_depth >= DeepestFolderLevel)
        return 0;
    if (!fat16Root)
        m_visitedFolders.Mark(cluster);

    std::vector<FatDirEntry> entries;
    const int32_t read = ReadFolderEntries(cluster, knownSize, root, entries);
    if (read != 0)
        return read < 0 ? read : 0;
    if (entries.empty()) {
        AddPercent(share);
        return 0;
    }
    const double entryShare = share / static_cast<double>(entries.size());
    const SharedPath itemsPath = folderEntry != nullptr ? SharedPath(path + folderEntry->Name + L"\\") : path;
    const int32_t sourceIndex = m_engine.LastSourceIndex();
    const bool entriesInBin = CRecycleBinResolver::IsRecycleBinFolder(itemsPath);
    std::vector<const FatDirEntry*> deletedFolders;

    // A deleted folder of a recycle bin is held by the resolver and reported under its old name.
    if (folderEntry != nullptr && folderEntry->Deleted && !m_binPassOnly &&
        !CRecycleBinResolver::IsRecycleBinFolder(path)) {
        FoundItem folder;
        FillItemFromFatEntry(folder, *folderEntry, m_disk.FileSystem);
        folder.SourceIndex = sourceIndex;
        folder.Deleted = true;
        folder.IsFolder = true;
        folder.ItemKind = FoundItemKind::Folder;
        folder.FolderPath = path;
        folder.Status = RecoveryStatus::Unknown;
        if (theLog.IsDebugMode())
            theLog.PrintfW(L"%ls%ls", folder.FolderPath.c_str(), folder.Name.c_str());
        m_typing.Add(folder, false);
    }

    for (const FatDirEntry& entry : entries) {
        m_typing.ReportTyped();
        if (progress.IsCancelled())
            return 0;
        if (m_engine.WalkStepTaken)
            m_engine.WalkStepTaken(progress.Position.load());
        FoundItem item;
        FillItemFromFatEntry(item, entry, m_disk.FileSystem);
        item.SourceIndex = sourceIndex;
        item.FolderPath = itemsPath;
        item.Deleted = entry.Deleted || parentDeleted;
        if (entriesInBin &&
            m_engine.RecycleBinResolver.TakeFatItem(item, entry, m_disk) != CRecycleBinResolver::kNotInBin &&
            !item.IsFolder)
            continue;
        if (!item.IsFolder) {
            m_engine.ClaimedClusters.Mark(entry.FirstCluster);
            if (item.Deleted && !m_binPassOnly && entry.FirstCluster < m_disk.ClusterCount &&
                !m_visitedFolders.IsMarked(entry.FirstCluster) && entry.Size != 0 &&
                !m_engine.SkipsTemporaryFile(entry.Name)) {
                if (theLog.IsDebugMode())
                    theLog.PrintfW(L"%ls%ls", itemsPath.c_str(), item.Name.c_str());
                // The rating does not look at the type: a file it drops is not typed.
                if (!RateFatFile(m_engine, m_disk, item, nullptr))
                    continue;
                m_typing.Add(item, true);
            }
        } else if (entry.Deleted) {
            deletedFolders.push_back(&entry);
        } else {
            ScanSubfolder(cluster, root, entry, itemsPath, entryShare, parentDeleted);
        }
        AddPercent(entryShare);
        ++progress.Position;
    }
    // Deleted folders come after the live ones: a live folder now in a deleted one's cluster is
    // walked under its own name first.
    for (const FatDirEntry* entry : deletedFolders) {
        if (progress.IsCancelled())
            return 0;
        ScanSubfolder(cluster, root, *entry, itemsPath, entryShare, parentDeleted);
    }
    return 0;
}

void CFatFastSearch::ScanSubfolder(uint32_t cluster, bool root, const FatDirEntry& entry,
                                   const SharedPath& itemsPath, double share, bool parentDeleted)
{
    SearchProgress& progress = m_engine.Progress;
    // Never a folder already walked, live or deleted: a damaged FAT can point back at an ancestor.
    // The FAT16 root's number is a sector, which a subfolder's first cluster may equal.
    if ((!IsFat16Root(root) && entry.FirstCluster == cluster) ||
        m_visitedFolders.IsMarked(entry.FirstCluster))
        return;
    const bool deleted = parentDeleted || entry.Deleted;
    if (deleted && (entry.FirstCluster < 2 || entry.FirstCluster > m_disk.ClusterCount ||
                    !FolderNamesParent(m_disk, entry.FirstCluster, cluster, root)))
        return;
    const double percent = progress.Percent.load();
    ++m_depth;
    ScanFolder(entry.FirstCluster, itemsPath, entry.Size, false, share, &entry, deleted);
    --m_depth;
    progress.Percent = percent;
}
