// The recycle-bin items a scan held back: named from the bins' index files once the scan is done,
// then rated, typed and reported like the items the scan reported itself.
#include "disk/LogicalDisk.h"
#include "engine/SearchEngine.h"
#include "foundation/LogFile.h"

std::vector<FoundItem> CSearchEngine::ResolvePendingItems(CLogicalDisk& disk, const PendingItemFilter& keep)
{
    std::vector<std::wstring> heldFolders;
    if (keep) {
        for (const FoundItem& item : RecycleBinResolver.HeldItems())
            heldFolders.push_back(item.FolderPath);
    }
    std::vector<FoundItem> resolved;
    RecycleBinResolver.ResolvePending(resolved, disk, [this] { return Progress.IsCancelled(); });
    if (!keep)
        return resolved;
    // The resolver hands the held items back in the order it took them.
    std::vector<FoundItem> kept;
    for (size_t i = 0; i < resolved.size() && i < heldFolders.size(); ++i)
        if (keep(heldFolders[i], resolved[i]))
            kept.push_back(std::move(resolved[i]));
    return kept;
}

void CSearchEngine::ReportFatPendingItems(CLogicalDisk& disk, const PendingItemFilter& keep)
{
    for (FoundItem& item : ResolvePendingItems(disk, keep)) {
        if (Progress.IsCancelled())
            return;
        if (theLog.IsDebugMode())
            theLog.PrintfW(L"%ls%ls", item.FolderPath.c_str(), item.Name.c_str());
        item.SourceIndex = LastSourceIndex();
        if (item.IsFolder) {
            item.ItemKind = FoundItemKind::Folder;
            item.Status = RecoveryStatus::Unknown;
            ReportItem(item);
            ++Progress.FoldersFound;
            continue;
        }
        // Claimed like every other known file, so a Complete Search does not find it again by
        // its content.
        ClaimedClusters.Mark(static_cast<uint32_t>(item.FirstCluster));
        DetermineItemType(disk, item);
        if (RateAndReportFatFile(disk, item))
            ++Progress.FilesFound;
    }
}
