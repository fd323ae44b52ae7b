// Folder search on FAT16 and FAT32: the chosen folder is found by walking its path down from the
// root and walked like a whole volume; then the volume's recycle bin is walked for the files that
// went through it from the chosen folder, which are reported under their names before deletion.
#include "disk/LogicalDisk.h"
#include "engine/ChosenFolder.h"
#include "engine/SearchEngine.h"
#include "engine/fast/FatFastSearch.h"
#include "engine/folders/FolderSearch.h"
#include "filesystems/FatFolderReader.h"
#include "foundation/LogFile.h"
#include "foundation/TextUtilities.h"

namespace {

constexpr uint32_t FolderAttribute = 0x10;
constexpr double ChosenFolderShare = 95.0;
constexpr double RecycleBinShare = 5.0;

// A live folder entry that leads somewhere else than the folder it stands in, whose first cluster
// is currentCluster (0 for the FAT16 root, which has none).
bool IsLiveSubfolder(const FatDirEntry& entry, const CLogicalDisk& disk, uint32_t currentCluster)
{
    return !entry.Deleted && entry.FirstCluster <= disk.ClusterCount &&
           (entry.Attributes & FolderAttribute) != 0 && entry.FirstCluster != currentCluster;
}

} // namespace

int32_t CFolderSearch::SearchFat(CLogicalDisk& disk, const std::wstring& folderPath)
{
    const CChosenFolder chosen(folderPath);
    const uint32_t root = disk.RootLocation;
    const bool fat16 = disk.FileSystem == FileSystemKind::FAT16;
    // The FAT16 root lies in sectors of its own: its location is a sector number, not a cluster.
    const uint32_t rootCluster = fat16 ? 0 : root;

    CFatFastSearch walk(m_engine, disk);
    const std::wstring sourceName = disk.GetSourceName();
    // Items carry the names as the disk spells them, as those of a whole-disk search do.
    std::wstring itemsPath = sourceName + L":\\";
    uint32_t current = root;
    bool atRoot = true;
    for (const std::wstring& component : chosen.Components()) {
        if (m_engine.Progress.IsCancelled())
            return 0;
        // The FAT16 root is a sector number, not a cluster.
        if (!(atRoot && fat16) && (current == 0 || current > disk.ClusterCount))
            return 0;
        std::vector<FatDirEntry> entries;
        const int32_t read = walk.ReadFolderEntries(current, 0, atRoot, entries);
        if (read < 0)
            return read;
        if (m_engine.Progress.IsCancelled())
            return 0;
        const FatDirEntry* next = nullptr;
        for (const FatDirEntry& entry : entries) {
            if (IsLiveSubfolder(entry, disk, atRoot ? rootCluster : current) &&
                ToUpperString(entry.Name) == component) {
                next = &entry;
                break;
            }
        }
        if (next == nullptr) {
            if (theLog.IsDebugMode())
                theLog.PrintfW(L"Folder \"%ls\" not found", folderPath.c_str());
            return -4;
        }
        current = next->FirstCluster;
        itemsPath += next->Name + L"\\";
        atRoot = false;
    }

    m_engine.RecycleBinResolver.Clear();
    walk.StartWalk();
    m_engine.Progress.Percent = 0.0;
    m_engine.ReportProgress();
    int32_t result = walk.ScanFolder(current, itemsPath, 0, atRoot, ChosenFolderShare, nullptr, false);
    // The pass through a bin below reports nothing: what the walk found is reported here.
    walk.FinishWalk();
    m_engine.Progress.Percent = ChosenFolderShare;
    m_engine.ReportProgress();

    // A bin inside the chosen folder has been walked with it; its own search needs no other.
    const bool temporaryInternetFiles = m_engine.Progress.Mode == SearchMode::TemporaryInternetFiles;
    const bool recycleBinSeen = !m_engine.RecycleBinResolver.HeldItems().empty() || chosen.IsRecycleBin();
    FatDirEntry recycleBin;
    bool recycleBinFound = false;
    if (!recycleBinSeen && !m_engine.Progress.IsCancelled() && !temporaryInternetFiles) {
        std::vector<FatDirEntry> entries;
        const int32_t read = walk.ReadFolderEntries(root, 0, true, entries);
        if (read < 0)
            return read;
        for (const FatDirEntry& entry : entries) {
            if (IsLiveSubfolder(entry, disk, rootCluster) &&
                CChosenFolder::IsRecycleBinName(ToUpperString(entry.Name))) {
                recycleBin = entry;
                recycleBinFound = true;
                break;
            }
        }
    }
    if ((recycleBinSeen || recycleBinFound) && !temporaryInternetFiles) {
        if (recycleBinFound) {
            // Only for the files it holds for the resolver: nothing in it lies in the chosen folder.
            walk.SetBinPassOnly(true);
            result = walk.ScanFolder(recycleBin.FirstCluster, sourceName + L":\\" + recycleBin.Name + L"\\",
                                     0, false, RecycleBinShare, nullptr, false);
            walk.SetBinPassOnly(false);
        }
        if (!m_engine.Progress.IsCancelled()) {
            m_engine.ReportFatPendingItems(disk, [&](const std::wstring&, const FoundItem& item) {
                return chosen.IsRecycleBin() || chosen.Contains(item.FolderPath);
            });
        }
    }
    m_engine.Progress.Percent = 100.0;
    m_engine.ReportProgress();
    return result;
}
