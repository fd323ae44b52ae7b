#include <algorithm>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "disk/LogicalDisk.h"
#include "engine/FatEntryItem.h"
#include "engine/SearchEngine.h"
#include "engine/complete/FoundBootSector.h"
#include "engine/complete/LostFolderTree.h"
#include "engine/complete/PhysicalSearch.h"
#include "engine/fast/FatFastSearch.h"
#include "foundation/LogFile.h"

namespace {

constexpr uint32_t kSectorSize = 512;

// The root folder of a FAT16 volume lies in its own sectors before the data area: its entry count
// x 32 bytes from the root location. Empty when they cannot be read.
std::vector<uint8_t> ReadFat16Root(CLogicalDisk& disk, std::vector<UnreadableRun>& unreadable)
{
    const uint32_t bytes = uint32_t{disk.RootEntryCount} * 32;
    const uint32_t sectors = (bytes + kSectorSize - 1) / kSectorSize;
    std::vector<uint8_t> root(uint64_t{sectors} * kSectorSize, 0);
    if (sectors == 0)
        return {};
    const int read = disk.ReadSectors(disk.RootLocation, sectors, root.data(), &unreadable);
    if (read != 0 && read != SectorsUnreadable)
        return {};
    root.resize(bytes);
    return root;
}

// Whether the volume's FAT can be followed: a copy of it begins with the media mark where the boot
// sector places it (a stray copy of a boot sector places its FAT among other data, and is told by one
// sector), and the table is read.
bool HasFollowableFat(CLogicalDisk& disk)
{
    uint8_t first[kSectorSize];
    bool marked = false;
    for (uint32_t copy = 0; copy < std::min<uint32_t>(disk.FatCount, 2) && !marked; ++copy)
        marked =
            disk.SectorSize == kSectorSize &&
            disk.ReadSectors(uint64_t{disk.ReservedSectors} + uint64_t{copy} * disk.FatSize, 1, first) == 0 &&
            StartsAFat(first, disk.FileSystem);
    if (!marked)
        return false;
    disk.ReadFAT();
    return disk.FatLoaded;
}

// Reads the volume's live folders along their chains, the root first, as its own searches read them,
// into the tree. Gives the clusters of the folders read; rootRead tells whether the root was (the
// FAT16 root has no cluster).
std::unordered_set<uint32_t> AddLiveFolders(CSearchEngine& engine, CLogicalDisk& disk, CLostFolderTree& tree,
                                            bool& rootRead)
{
    std::unordered_set<uint32_t> queued;
    std::unordered_set<uint32_t> read;
    CFatFastSearch reader(engine, disk);
    // Folders waiting to be read: their first cluster, and whether it is the root.
    std::vector<std::pair<uint32_t, bool>> pending{{disk.RootLocation, true}};
    if (disk.FileSystem == FileSystemKind::FAT32)
        queued.insert(disk.RootLocation);
    rootRead = false;
    std::vector<FatDirEntry> entries;
    size_t index = 0;
    while (!pending.empty() && !engine.Progress.IsCancelled()) {
        const auto [cluster, root] = pending.back();
        pending.pop_back();
        entries.clear();
        if (reader.ReadFolderEntries(cluster, 0, root, entries) != 0)
            continue;
        if (root)
            rootRead = true;
        if (!root || disk.FileSystem == FileSystemKind::FAT32)
            read.insert(cluster);
        // Each folder once, whatever a damaged FAT or folder names: the walk ends.
        for (const FatDirEntry& entry : entries)
            if ((entry.Attributes & FatFolderAttribute) != 0 && !entry.Deleted && entry.FirstCluster >= 2 &&
                queued.insert(entry.FirstCluster).second)
                pending.emplace_back(entry.FirstCluster, false);
        tree.AddListedFolder(cluster, entries, root, index++);
    }
    return read;
}

// Whether a rebuilt tree shows no item but its "[Lost Files]": no folder but that one and the live
// root, and no file entry.
bool ShowsNothing(const FatFolderRebuild& rebuild)
{
    for (size_t k = 0; k < rebuild.Folders.size(); ++k) {
        const RebuiltFolder& folder = rebuild.Folders[k];
        if (!folder.Files.empty() || (k != 0 && folder.Name != InternalRootFolderName))
            return false;
    }
    return true;
}

} // namespace

int32_t CPhysicalSearch::AnalyzeFatFolders(FoundVolume& volume)
{
    std::vector<RawFileRecord>& rawFiles = m_rawFiles;
    const SearchProgress& progress = m_engine.Progress;
    const DiskSource source = VolumeSource(volume);
    m_engine.ScannedSources.Append(source);
    CLogicalDisk disk;
    if (disk.Open(source) != 0 || disk.GetFileSystem() != volume.FileSystem) {
        theLog.Printf("Could not open logical disk at sector %llu on physical disk %d",
                      static_cast<unsigned long long>(volume.StartSector), volume.DiskNumber);
        return -1;
    }
    const CUnreadableSectorsNote noteUnreadable(m_engine, WholeDiskSource(m_entry.Size), disk);
    std::vector<uint8_t> bytes;
    try {
        bytes.reserve(LostFolderReadBytes);
    } catch (const std::bad_alloc&) {
        return -2;
    }

    std::unordered_map<uint64_t, uint32_t> fileMap;
    for (size_t file : volume.Files)
        fileMap[ClusterOf(volume, rawFiles[file].Position)] = static_cast<uint32_t>(file + 1);
    CLostFolderTree tree(m_engine, disk, volume.FileSystem == FileSystemKind::FAT32, &rawFiles, &fileMap);

    theLog.Printf("Analyzing found FAT folders (%zu)", volume.FolderEntries.size());
    // With a FAT to follow, the live folders are read whole along their chains, as the volume's own
    // searches read them: the found folders among them are not read again from their first cluster
    // on, which after a fragment reads other data. The rest are rebuilt from what the raw pass found.
    std::unordered_set<uint32_t> liveFolders;
    bool rootRead = false;
    if (HasFollowableFat(disk))
        liveFolders = AddLiveFolders(m_engine, disk, tree, rootRead);
    // The live root of a FAT16 volume is no cluster and has no "." entry: it comes first, so that
    // the folders found below attach to it.
    if (!rootRead && volume.FileSystem == FileSystemKind::FAT16) {
        std::vector<UnreadableRun> unreadable;
        const std::vector<uint8_t> root = ReadFat16Root(disk, unreadable);
        if (!root.empty())
            tree.AddFolder(disk.RootLocation, nullptr, root.data(), static_cast<uint32_t>(root.size()), true,
                           0, std::move(unreadable));
    }
    std::vector<UnreadableRun> unreadable;
    for (size_t k = 0; k < volume.FolderEntries.size() && !progress.IsCancelled(); ++k) {
        const uint32_t cluster = volume.FolderClusters[k];
        if (liveFolders.count(cluster) != 0 || !CLostFolderTree::ReadFolder(disk, cluster, bytes, unreadable))
            continue;
        const bool liveRoot = volume.FileSystem == FileSystemKind::FAT32 && cluster == disk.RootLocation;
        tree.AddFolder(cluster, volume.FolderEntries[k].data(), bytes.data(),
                       static_cast<uint32_t>(bytes.size()), liveRoot, k, std::move(unreadable));
    }
    if (progress.IsCancelled())
        return 0;
    tree.AttachUnreachedFolders();
    // A volume that shares its sectors with another and has nothing of its own to show (no file or
    // folder the raw pass gave it, nothing in its root) is most likely a stray copy of a boot sector:
    // it is not shown, not even by an empty "[Lost Files]".
    if (volume.Overlaps && volume.Files.empty() && volume.FoundFolderCount == 0 &&
        ShowsNothing(tree.Rebuild())) {
        if (theLog.IsDebugMode())
            theLog.Printf("Logical disk at sector %llu overlaps another and holds nothing of its own",
                          static_cast<unsigned long long>(volume.StartSector));
        return 0;
    }

    const std::wstring sourceName = disk.GetSourceName();
    theLog.Printf("Processing FAT folders");
    tree.Report(sourceName + L":\\");
    for (size_t file : volume.Files)
        if (rawFiles[file].Settled)
            m_reported[file] = 1;
    // Once the tree is rebuilt, which files no entry names is known: they are the volume's lost
    // files, shown below its "[Lost Files]" also after a stop (a short loop of reports).
    if (!tree.LostFilesFolderReported())
        return 0;

    size_t unmerged = 0;
    for (size_t file : volume.Files)
        if (!rawFiles[file].Merged)
            ++unmerged;
    theLog.Printf("Adding lost files (%zu)", unmerged);
    const SharedPath lostPath = LostFilesFolderPath(sourceName + L":\\");
    for (size_t n = 0; n < volume.Files.size(); ++n) {
        const RawFileRecord& file = rawFiles[volume.Files[n]];
        if (file.Merged)
            continue;
        CLostFolderTree::ReportLostFile(m_engine, file, lostPath, ClusterOf(volume, file.Position),
                                        volume.FileSystem, n);
        m_reported[volume.Files[n]] = 1;
    }
    disk.Close();
    return 0;
}
