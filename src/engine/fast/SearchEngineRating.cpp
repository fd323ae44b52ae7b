#include <algorithm>

#include "disk/LogicalDisk.h"
#include "engine/NtfsInUseBitmap.h"
#include "engine/RecoveryRating.h"
#include "engine/SearchEngine.h"

namespace {

bool IsFatVolume(const CLogicalDisk& disk)
{
    return disk.FileSystem == FileSystemKind::FAT16 || disk.FileSystem == FileSystemKind::FAT32;
}

// Cluster numbers whose clusters the source holds, from 2 up: the table may have entries for more
// (its size is rounded up, or the source was cut short), but nothing of a file lies past the end.
uint64_t ClusterNumbersHeld(const CLogicalDisk& disk)
{
    const uint64_t sectors = disk.SectorSize != 0 ? disk.Size / disk.SectorSize : 0;
    if (disk.SectorsPerCluster == 0 || sectors <= disk.FirstDataSector)
        return 2;
    return std::min<uint64_t>(disk.ClusterCount,
                              (sectors - disk.FirstDataSector) / disk.SectorsPerCluster + 2);
}

} // namespace

RecoveryStatus CSearchEngine::GetRecoveryStatus(CLogicalDisk& disk, const FoundItem& item,
                                                int32_t* firstClusterInUse, const CNtfsInUseBitmap* ntfsInUse)
{
    if (IsFatVolume(disk) && item.Deleted && !disk.FatLoaded)
        disk.ReadFAT();
    return RateFatItem(disk, item, firstClusterInUse, ntfsInUse);
}

RecoveryStatus CSearchEngine::RateFatItem(const CLogicalDisk& disk, const FoundItem& item,
                                          int32_t* firstClusterInUse, const CNtfsInUseBitmap* ntfsInUse)
{
    if (firstClusterInUse != nullptr)
        *firstClusterInUse = 0;
    if (!item.Deleted)
        return RecoveryStatus::VeryGood;
    const uint64_t clusters =
        ClustersOfSize(item.Size, static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize);
    const auto first = static_cast<uint32_t>(item.FirstCluster);
    if (first == 0)
        return RecoveryStatus::VeryGood;
    if (first >= disk.ClusterCount)
        return RecoveryStatus::Overwritten;
    const bool stopAtUsedFirst = Progress.SkipFilesWithOverwrittenFirstCluster != 0;

    if (disk.FileSystem == FileSystemKind::NTFS) {
        if (ntfsInUse == nullptr || !ntfsInUse->IsLoaded())
            return RateRecoverableClusters(1, clusters);
        if (firstClusterInUse != nullptr && ntfsInUse->IsClusterInUse(first)) {
            *firstClusterInUse = 1;
            if (stopAtUsedFirst)
                return RecoveryStatus::Unknown;
        }
        const int64_t end = static_cast<int64_t>(std::min<uint64_t>(first + clusters, disk.ClusterCount));
        uint64_t counted = 0;
        const CClusterBits inUse = ntfsInUse->Bits();
        // Clusters a short bitmap does not cover may be free or not: nothing tells.
        if (!inUse.CountClear(first, end, Progress.CancelFlag, counted) || inUse.LeavesOut(first, end))
            return RecoveryStatus::Unknown;
        return RateRecoverableClusters(counted, clusters);
    }
    if (!IsFatVolume(disk))
        return RateRecoverableClusters(1, clusters);
    // Without the table nothing tells which clusters are free.
    if (!disk.FatLoaded)
        return RecoveryStatus::Unknown;
    // Clusters past the source's end count as lost, whatever the table says of them.
    const FatTableRating rating{disk.FatCopy1,       disk.FatEntryWidth, ClusterNumbersHeld(disk),
                                Progress.CancelFlag, stopAtUsedFirst,    disk.FatLost};
    return rating.Rate(first, clusters, firstClusterInUse);
}
