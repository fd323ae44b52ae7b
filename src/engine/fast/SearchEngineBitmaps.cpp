/*
 * Keeps the engine's per-cluster bit sets: the loaded NTFS "$Bitmap", read through IsClusterInUse,
 * plus a bitmap of claimed clusters and one of visited folder clusters, both sized from the
 * volume. Each Alloc call sizes its bitmap with BitmapBytesOf and zero-fills it. It sets the
 * allocated flag even when the memory could not be had, leaving the bitmap empty. Mark does
 * nothing until the flag is set and drops any cluster whose byte lies past the bitmap's end.
 */
#include <algorithm>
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
    // Cluster 20 sets bit 4 of byte 2; a cluster beyond the bitmap, as in an empty one after a
    // failed allocation, is ignored.
    if (allocated && cluster / 8 < bitmap.size())
        bitmap[cluster / 8] |= static_cast<uint8_t>(1u << (cluster % 8));
}

uint64_t DataAreaOffset(const CLogicalDisk& disk)
{
    // Only FAT counts clusters from its data area; other file systems count from the volume's
    // start.
    if (disk.FileSystem == FileSystemKind::FAT16 || disk.FileSystem == FileSystemKind::FAT32)
        return disk.FirstDataSector * disk.SectorSize;
    return 0;
}

uint64_t ClusterBitmapBytesOf(uint64_t volumeBytes, uint64_t dataAreaOffset, uint64_t clusterBytes)
{
    // No cluster size, or no room after the data area, gives a bitmap of 0 bytes.
    if (clusterBytes == 0 || dataAreaOffset >= volumeBytes)
        return 0;
    // The bits are capped at 2^32; 1 GiB with 4096-byte clusters and no offset gives 262144 bits,
    // 32768 bytes.
    const uint64_t bits =
        std::min<uint64_t>((volumeBytes - dataAreaOffset) / clusterBytes, uint64_t{1} << 32);
    return (bits + 7) / 8;
}

uint64_t BitmapBytesOf(const CLogicalDisk& disk)
{
    const uint64_t clusterBytes = static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize;
    const uint64_t bytes = ClusterBitmapBytesOf(disk.Size, DataAreaOffset(disk), clusterBytes);
    // Non-FAT volumes, and volumes with no bitmap, keep the plain count.
    if (bytes == 0 || DataAreaOffset(disk) == 0)
        return bytes;
    // FAT numbers its N data clusters 2 .. N + 1: bits counted from 0 need two more.
    const uint64_t clusters =
        std::min<uint64_t>((disk.Size - DataAreaOffset(disk)) / clusterBytes + 2, uint64_t{1} << 32);
    // 1000 data clusters need bits 0 to 1001: 1002 bits, 126 bytes instead of 125.
    return (clusters + 7) / 8;
}

} // namespace

bool CSearchEngine::IsClusterInUse(uint64_t cluster) const
{
    // False until "$Bitmap" is loaded; a cluster above INT64_MAX is refused before the signed
    // cast.
    return NtfsBitmapLoaded && cluster <= INT64_MAX &&
           CClusterBits(NtfsBitmap).IsSet(static_cast<int64_t>(cluster));
}

uint64_t CSearchEngine::ClusterBitmapBytes(uint64_t volumeBytes, uint64_t dataAreaOffset,
                                           uint64_t clusterBytes)
{
    return ClusterBitmapBytesOf(volumeBytes, dataAreaOffset, clusterBytes);
}

void CSearchEngine::AllocClusterBitmap(std::vector<uint8_t>& bitmap, bool& allocated, uint64_t bytes)
{
    // Emptied first so the old buffer is released before the new one is asked for.
    bitmap = {};
    try {
        bitmap.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        bitmap = {};
    }
    // Set even after a failed allocation; Mark then finds every cluster past the empty bitmap and
    // ignores it.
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
