/*
 * Keeps two per-volume cluster bitmaps, one of clusters claimed by known files and one of folder
 * clusters already visited, and answers whether an NTFS cluster is in use from the loaded
 * "$Bitmap". Both bitmaps are sized from the volume's data area and must be allocated before marks
 * are made or tested. A bitmap whose allocation failed stays empty but still counts as allocated,
 * so marks made into it are dropped.
 */
#include <new>

#include "disk/LogicalDisk.h"
#include "engine/RecoveryRating.h"
#include "engine/SearchEngine.h"

namespace {

bool IsMarked(const std::vector<uint8_t>& bitmap, bool allocated, uint32_t cluster)
{
    return allocated && CClusterBits(bitmap).IsSet(cluster);
}

void Mark(std::vector<uint8_t>& bitmap, bool allocated, uint32_t cluster)
{
    // A cluster past the bitmap's end is dropped rather than written, and nothing is marked before
    // allocation.
    if (allocated && cluster / 8 < bitmap.size())
        bitmap[cluster / 8] |= static_cast<uint8_t>(1u << (cluster % 8));
}

uint64_t DataAreaOffset(const CLogicalDisk& disk)
{
    if (disk.FileSystem == FileSystemKind::FAT16 || disk.FileSystem == FileSystemKind::FAT32)
        return disk.FirstDataSector * disk.SectorSize;
    return 0;
}

uint64_t BitmapBytesOf(const CLogicalDisk& disk)
{
    return CSearchEngine::ClusterBitmapBytes(disk.Size, DataAreaOffset(disk),
                                             static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize);
}

} // namespace

bool CSearchEngine::IsClusterInUse(uint64_t cluster) const
{
    // A cluster above INT64_MAX would turn negative in the signed cast, so it counts as not in
    // use, as does every cluster before the bitmap is loaded.
    return NtfsBitmapLoaded && cluster <= INT64_MAX &&
           CClusterBits(NtfsBitmap).IsSet(static_cast<int64_t>(cluster));
}

uint64_t CSearchEngine::ClusterBitmapBytes(uint64_t volumeBytes, uint64_t dataAreaOffset,
                                           uint64_t clusterBytes)
{
    if (clusterBytes == 0 || dataAreaOffset >= volumeBytes)
        return 0;
    // There is one bit per whole cluster, capped at 2^32 bits (512 MiB). For example, a 1 GiB NTFS
    // volume with 4096-byte clusters gives 262144 bits, which is 32768 bytes, and a partial last
    // cluster gets no bit.
    const uint64_t bits =
        std::min<uint64_t>((volumeBytes - dataAreaOffset) / clusterBytes, uint64_t{1} << 32);
    return (bits + 7) / 8;
}

void CSearchEngine::AllocClusterBitmap(std::vector<uint8_t>& bitmap, bool& allocated, uint64_t bytes)
{
    bitmap = {};
    try {
        bitmap.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        bitmap = {};
    }
    allocated = true;
}

void CSearchEngine::AllocClaimedClusterBitmap(const CLogicalDisk& disk)
{
    AllocClusterBitmap(ClaimedClusters, ClaimedClustersAllocated, BitmapBytesOf(disk));
}

void CSearchEngine::ClaimCluster(uint32_t cluster)
{
    Mark(ClaimedClusters, ClaimedClustersAllocated, cluster);
}

bool CSearchEngine::IsClusterClaimed(uint32_t cluster) const
{
    return IsMarked(ClaimedClusters, ClaimedClustersAllocated, cluster);
}

void CSearchEngine::AllocFolderClusterBitmap(const CLogicalDisk& disk)
{
    AllocClusterBitmap(VisitedFolders, VisitedFoldersAllocated, BitmapBytesOf(disk));
}

void CSearchEngine::MarkFolderClusterVisited(uint32_t cluster)
{
    Mark(VisitedFolders, VisitedFoldersAllocated, cluster);
}

bool CSearchEngine::IsFolderClusterVisited(uint32_t cluster) const
{
    return IsMarked(VisitedFolders, VisitedFoldersAllocated, cluster);
}
