#include "engine/complete/LostFolderTree.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <unordered_set>

#include "disk/LogicalDisk.h"
#include "engine/FatEntryItem.h"
#include "engine/SearchEngine.h"
#include "foundation/ByteOrder.h"
#include "foundation/LogFile.h"
#include "foundation/LogIndent.h"

namespace {

std::wstring MadeUpFolderName(uint32_t number)
{
    wchar_t name[32];
    std::swprintf(name, std::size(name), L"%ls%08u", MadeUpFolderMark, number);
    return name;
}

// The sector (from the volume's start) where a data cluster begins.
uint64_t FirstSectorOfCluster(const CLogicalDisk& disk, uint64_t cluster)
{
    // NTFS numbers its clusters from the volume's start, and so does a volume no boot sector
    // describes, whose clusters are its sectors.
    if (disk.FileSystem != FileSystemKind::FAT12 && disk.FileSystem != FileSystemKind::FAT16 &&
        disk.FileSystem != FileSystemKind::FAT32)
        return cluster * disk.SectorsPerCluster;
    return disk.FirstDataSector + (cluster - 2) * disk.SectorsPerCluster;
}

// Marks `from` and every folder it reaches.
void MarkReached(const std::vector<RebuiltFolder>& folders, size_t from, std::vector<bool>& reached)
{
    std::deque<size_t> pending{from};
    reached[from] = true;
    while (!pending.empty()) {
        const size_t folder = pending.front();
        pending.pop_front();
        for (const ChildFolderRef& child : folders[folder].Children) {
            if (child.Index < 0 || static_cast<size_t>(child.Index) >= folders.size() ||
                reached[static_cast<size_t>(child.Index)])
                continue;
            reached[static_cast<size_t>(child.Index)] = true;
            pending.push_back(static_cast<size_t>(child.Index));
        }
    }
}

} // namespace

FatFolderRebuild::FatFolderRebuild()
{
    RebuiltFolder lostFiles;
    lostFiles.Name = LostFilesFolderName;
    lostFiles.Cluster = LostFilesCluster;
    Folders.push_back(std::move(lostFiles));
}

CLostFolderTree::CLostFolderTree(CSearchEngine& engine, CLogicalDisk& disk, bool fat32Numbering,
                                 std::vector<RawFileRecord>* rawFiles,
                                 std::unordered_map<uint64_t, uint32_t>* fileMap)
    : m_engine(engine), m_disk(disk)
{
    m_rebuild.Fat32Numbering = fat32Numbering;
    m_rebuild.RawFiles = rawFiles;
    m_rebuild.FileMap = fileMap;
}

bool CLostFolderTree::ReadFolder(CLogicalDisk& disk, uint64_t cluster, std::vector<uint8_t>& bytes,
                                 std::vector<UnreadableRun>& unreadable)
{
    unreadable.clear();
    // Only what is read is kept: a short read never leaves another folder's entries to be parsed.
    bytes.clear();
    const bool fat = disk.FileSystem == FileSystemKind::FAT12 || disk.FileSystem == FileSystemKind::FAT16 ||
                     disk.FileSystem == FileSystemKind::FAT32;
    if (disk.SectorSize == 0 || (fat && cluster < 2) || cluster > UINT32_MAX)
        return false;
    const uint64_t sector = FirstSectorOfCluster(disk, cluster);
    const uint64_t volumeSectors = disk.Size / disk.SectorSize;
    if (sector >= volumeSectors)
        return false;
    // At most the first 128 KiB, whatever the cluster size, and never past the volume's end.
    const uint64_t mostSectors =
        std::min<uint64_t>(LostFolderReadBytes / disk.SectorSize, volumeSectors - sector);
    if (mostSectors == 0)
        return false;
    // Most folders end within their first cluster. Reading on in steps that double what was read
    // until the entries end keeps the bytes read within twice the folder's own, so that a volume of
    // many small folders is not read many times over.
    uint64_t step = std::clamp<uint64_t>(disk.SectorsPerCluster, 1, mostSectors);
    uint64_t done = 0;
    std::vector<UnreadableRun> stepUnreadable;
    while (done < mostSectors) {
        const uint64_t count = std::min(step, mostSectors - done);
        const uint64_t offset = done * disk.SectorSize;
        bytes.resize((done + count) * disk.SectorSize, 0);
        const int read = disk.ReadSectors(sector + done, static_cast<uint32_t>(count), bytes.data() + offset,
                                          &stepUnreadable);
        if (read != 0 && read != SectorsUnreadable) {
            // A first read that fails passes the folder over; a later one ends the folder where the
            // reads before it did.
            bytes.resize(offset);
            return done != 0;
        }
        for (const UnreadableRun& run : stepUnreadable)
            unreadable.push_back({run.Start + offset, run.End + offset, run.Error});
        done += count;
        if (FolderEntriesEnd(bytes, offset, unreadable))
            break;
        step = done;
    }
    return true;
}

bool CLostFolderTree::FolderEntriesEnd(const std::vector<uint8_t>& bytes, uint64_t from,
                                       const std::vector<UnreadableRun>& unreadable)
{
    constexpr uint64_t entryBytes = 32;
    const auto isDotName = [&](uint64_t entry, unsigned dots) {
        for (unsigned i = 0; i < 8; ++i)
            if (bytes[entry + i] != (i < dots ? '.' : ' '))
                return false;
        return true;
    };
    // The "." and ".." entries come first and end nothing.
    auto run = unreadable.begin();
    for (uint64_t entry = std::max<uint64_t>(from, 2 * entryBytes); entry + entryBytes <= bytes.size();
         entry += entryBytes) {
        // The zeros of a sector that could not be read are no end mark.
        while (run != unreadable.end() && run->End <= entry)
            ++run;
        if (run != unreadable.end() && run->Start < entry + entryBytes)
            continue;
        // Where the folder parser stops: the end mark, or a dot entry that begins the next folder.
        if (bytes[entry] == 0 || isDotName(entry, 1) || isDotName(entry, 2))
            return true;
    }
    return false;
}

bool CLostFolderTree::AddFolder(uint32_t cluster, const uint8_t* dotEntry, const uint8_t* bytes,
                                uint32_t byteCount, bool internalRoot, size_t foundIndex,
                                std::vector<UnreadableRun> unreadable)
{
    FatFolderRebuild& rebuild = m_rebuild;
    int64_t delta = 0;
    if (!internalRoot && dotEntry != nullptr) {
        const uint32_t low = ondrevo::LoadU16LE(dotEntry + 26);
        const uint32_t first = rebuild.Fat32Numbering
                                   ? (static_cast<uint32_t>(ondrevo::LoadU16LE(dotEntry + 20)) << 16) | low
                                   : low;
        delta = static_cast<int64_t>(cluster) - static_cast<int64_t>(first);
    }

    std::vector<FatDirEntry> entries;
    {
        CFatFolderReader reader(bytes, byteCount,
                                internalRoot ? FatFolderPlace::Root : FatFolderPlace::Subfolder, &m_disk,
                                rebuild.Fat32Numbering);
        reader.SkipUnreadable(std::move(unreadable));
        reader.ReadEntries(entries);
    }
    return AddEntries(cluster, delta, entries, internalRoot, foundIndex);
}

bool CLostFolderTree::AddListedFolder(uint32_t cluster, const std::vector<FatDirEntry>& entries, bool root,
                                      size_t foundIndex)
{
    return AddEntries(cluster, 0, entries, root, foundIndex);
}

bool CLostFolderTree::AddEntries(uint32_t cluster, int64_t delta, const std::vector<FatDirEntry>& entries,
                                 bool internalRoot, size_t foundIndex)
{
    CLogicalDisk& disk = m_disk;
    FatFolderRebuild& rebuild = m_rebuild;
    SearchProgress& progress = m_engine.Progress;
    if (entries.empty())
        return false;

    RebuiltFolder folder;
    folder.Name =
        internalRoot ? std::wstring(InternalRootFolderName) : MadeUpFolderName(rebuild.NextFolderNumber++);
    folder.Cluster = cluster;
    const size_t newIndex = rebuild.Folders.size();
    const bool debug = theLog.IsDebugMode();
    std::optional<CLogIndent> entriesIndent;
    if (debug) {
        theLog.PrintfW(L"%ls (%lld) [lq=%lld]", folder.Name.c_str(), static_cast<long long>(foundIndex),
                       static_cast<long long>(entries.size()));
        entriesIndent.emplace();
    }
    // Nothing of the rebuild changes until every entry is taken, so that a cancel or a fault half
    // way leaves it as it was.
    std::vector<std::pair<size_t, size_t>> takenFromLostFiles; // (reference there, child here)
    std::vector<size_t> waitingChildren;
    std::unordered_set<uint32_t> takenClusters;
    std::vector<std::pair<uint32_t, uint64_t>> mergedFiles; // place in the raw file list, map key
    std::unordered_set<uint64_t> mergedClusters;
    for (size_t e = 0; e < entries.size(); ++e) {
        if (progress.IsCancelled())
            return false;
        FatDirEntry entry = entries[e];
        // A first cluster of 0 means "no data", not a cluster to shift.
        if (!internalRoot && entry.FirstCluster != 0) {
            const int64_t shifted = static_cast<int64_t>(entry.FirstCluster) + delta;
            if (shifted < 0 || static_cast<uint64_t>(shifted) > disk.ClusterCount)
                continue;
            entry.FirstCluster = static_cast<uint32_t>(shifted);
        }
        if ((entry.Attributes & FatFolderAttribute) != 0) {
            if (debug)
                theLog.PrintfW(L"D %ls (%lld)", entry.Name.c_str(), static_cast<long long>(e));
            ChildFolderRef child;
            child.Name = entry.Name;
            child.Cluster = entry.FirstCluster;
            // A folder found earlier and hung in "[Lost Files]" moves below this one, named as here.
            const auto hung = rebuild.LostFilesRefByCluster.find(entry.FirstCluster);
            if (hung != rebuild.LostFilesRefByCluster.end() &&
                takenClusters.insert(entry.FirstCluster).second)
                takenFromLostFiles.emplace_back(hung->second, folder.Children.size());
            else
                waitingChildren.push_back(folder.Children.size());
            folder.Children.push_back(std::move(child));
        } else {
            if (debug)
                theLog.PrintfW(L"F %ls (%lld)", entry.Name.c_str(), static_cast<long long>(e));
            uint32_t rawFile = 0;
            if (rebuild.FileMap != nullptr && rebuild.RawFiles != nullptr) {
                const auto hit = rebuild.FileMap->find(entry.FirstCluster);
                if (hit != rebuild.FileMap->end() && hit->second != 0 &&
                    hit->second <= rebuild.RawFiles->size() && mergedClusters.insert(hit->first).second) {
                    mergedFiles.emplace_back(hit->second - 1, hit->first);
                    rawFile = hit->second;
                }
            }
            folder.Files.push_back(std::move(entry));
            folder.RawFileOfEntry.push_back(rawFile);
        }
    }
    entriesIndent.reset();

    RebuiltFolder& lostFiles = rebuild.Folders[0];
    for (const auto& [lostPlace, childPlace] : takenFromLostFiles) {
        ChildFolderRef& lostRef = lostFiles.Children[lostPlace];
        ChildFolderRef& child = folder.Children[childPlace];
        RebuiltFolder& found = rebuild.Folders[static_cast<size_t>(lostRef.Index)];
        if (found.Name != InternalRootFolderName)
            found.Name = child.Name;
        child.Index = lostRef.Index;
        lostRef.Index = -2;
        rebuild.LostFilesRefByCluster.erase(child.Cluster);
    }
    for (size_t childPlace : waitingChildren)
        rebuild.UnresolvedRefs[folder.Children[childPlace].Cluster].emplace_back(newIndex, childPlace);
    for (const auto& [file, key] : mergedFiles) {
        (*rebuild.RawFiles)[file].Merged = true;
        rebuild.FileMap->erase(key);
    }
    rebuild.FolderEntries += folder.Children.size();
    rebuild.FileEntries += folder.Files.size();
    // Folder references count as found here; file entries once they are reported, so that a search
    // stopped before shows no fewer files than it counted.
    progress.FoldersFound += static_cast<uint32_t>(folder.Children.size());

    // The oldest reference that waits for this cluster gets the folder, which takes its name;
    // without one the folder hangs in "[Lost Files]".
    rebuild.Folders.push_back(std::move(folder));
    RebuiltFolder& added = rebuild.Folders.back();
    const auto waiting = rebuild.UnresolvedRefs.find(cluster);
    bool resolved = false;
    if (waiting != rebuild.UnresolvedRefs.end()) {
        auto& refs = waiting->second;
        for (auto ref = refs.begin(); ref != refs.end(); ++ref) {
            // References of this very folder to its own cluster are not its parent.
            if (ref->first == newIndex)
                continue;
            ChildFolderRef& parentRef = rebuild.Folders[ref->first].Children[ref->second];
            parentRef.Index = static_cast<int32_t>(newIndex);
            if (!internalRoot)
                added.Name = parentRef.Name;
            refs.erase(ref);
            resolved = true;
            break;
        }
        if (refs.empty())
            rebuild.UnresolvedRefs.erase(waiting);
    }
    if (!resolved) {
        ChildFolderRef ref;
        ref.Name = added.Name;
        ref.Cluster = cluster;
        ref.Index = static_cast<int32_t>(newIndex);
        rebuild.LostFilesRefByCluster.emplace(cluster, rebuild.Folders[0].Children.size());
        rebuild.Folders[0].Children.push_back(std::move(ref));
    }
    return true;
}

void CLostFolderTree::AttachUnreachedFolders()
{
    std::vector<RebuiltFolder>& folders = m_rebuild.Folders;
    std::vector<bool> reached(folders.size(), false);
    MarkReached(folders, 0, reached);
    for (size_t i = 1; i < folders.size(); ++i) {
        if (reached[i])
            continue;
        // A loop of folders that name each other: the first of them hangs in "[Lost Files]".
        ChildFolderRef ref;
        ref.Name = folders[i].Name;
        ref.Cluster = folders[i].Cluster;
        ref.Index = static_cast<int32_t>(i);
        folders[0].Children.push_back(std::move(ref));
        MarkReached(folders, i, reached);
    }
    // References taken over by the folders that name their children are dropped now.
    auto& lost = folders[0].Children;
    lost.erase(
        std::remove_if(lost.begin(), lost.end(), [](const ChildFolderRef& ref) { return ref.Index == -2; }),
        lost.end());
    m_rebuild.LostFilesRefByCluster.clear();
    for (size_t i = 0; i < lost.size(); ++i)
        m_rebuild.LostFilesRefByCluster.emplace(lost[i].Cluster, i);
}
