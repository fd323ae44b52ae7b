#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>

#include "disk/FoundItem.h"
#include "disk/SectorRangeRead.h"

// The status for `counted` recoverable clusters of a file of `clusters` clusters. A file of no
// clusters (0 / 0) counts as whole.
RecoveryStatus RateRecoverableClusters(uint64_t counted, uint64_t clusters);

// The clusters a file of `size` bytes fills; 0 when the cluster size is unknown.
uint64_t ClustersOfSize(uint64_t size, uint64_t clusterBytes);

// A bitmap with one bit per cluster (bit c % 8 of byte c / 8), as NTFS's "$Bitmap" and the
// search's own cluster bitmaps lay it out. A cluster outside the bytes held is never set. Given the
// volume's cluster count, it also tells the volume's clusters it does not cover (a "$Bitmap" whose
// size was cut), whose state nothing shows; so do the bits of bytes that could not be read
// (unreadBytes, byte ranges of the bitmap: zeros stand there).
class CClusterBits
{
public:
    explicit CClusterBits(std::span<const uint8_t> bytes, uint64_t volumeClusters = 0,
                          std::span<const UnreadableRun> unreadBytes = {})
        : m_bytes(bytes), m_volumeClusters(volumeClusters), m_unreadBytes(unreadBytes)
    {
    }

    bool IsSet(int64_t cluster) const
    {
        if (cluster < 0 || static_cast<uint64_t>(cluster) / 8 >= m_bytes.size())
            return false;
        return (m_bytes[static_cast<size_t>(cluster / 8)] >> (cluster % 8)) & 1;
    }
    // Clusters past the bytes held are not part of the bitmap.
    uint64_t BitCount() const { return static_cast<uint64_t>(m_bytes.size()) * 8; }

    // Clear bits among [first, end), clipped to the bitmap and the volume; false when the cancel
    // flag was seen.
    bool CountClear(int64_t first, int64_t end, const std::atomic<int32_t>& cancel, uint64_t& counted) const;
    // Whether some cluster of the volume among [first, end) lies past the bitmap, or its bit could
    // not be read.
    bool LeavesOut(int64_t first, int64_t end) const
    {
        const uint64_t from =
            std::max<uint64_t>(static_cast<uint64_t>(std::max<int64_t>(first, 0)), BitCount());
        return (end > 0 && from < std::min<uint64_t>(static_cast<uint64_t>(end), m_volumeClusters)) ||
               MeetsUnread(first, end);
    }

private:
    bool MeetsUnread(int64_t first, int64_t end) const;

    std::span<const uint8_t> m_bytes;
    uint64_t m_volumeClusters;
    std::span<const UnreadableRun> m_unreadBytes;
};

// The counting of the NTFS rating over one stream's run list (markers {0, -1} start each extent;
// delta 0 is a sparse run). Sparse runs hold zeros by definition, so they count as recoverable and
// are never the first cluster. firstClusterInUse is set to 1 when an extent's first cluster is set
// in the in-use bitmap; with stopAtUsedFirstCluster that ends the rating with Unknown, as does a
// cancel, and as does a cluster of the volume that the bitmap does not cover.
struct NtfsRunRating
{
    const CClusterBits& InUse;
    const std::atomic<int32_t>& Cancel;
    bool StopAtUsedFirstCluster = false;

    template <typename RunList>
    RecoveryStatus Rate(const RunList& runs, uint64_t clusters, int32_t* firstClusterInUse) const
    {
        uint64_t counted = 0;
        int64_t running = 0;
        bool leftOut = false;
        for (const auto& run : runs) {
            if (Cancel.load(std::memory_order_relaxed) != 0)
                return RecoveryStatus::Unknown;
            if (run.Length == 0 && run.Delta == -1) {
                running = 0;
                continue;
            }
            if (run.Delta == 0) {
                counted += run.Length;
                continue;
            }
            if (running == 0 && firstClusterInUse != nullptr && InUse.IsSet(run.Delta)) {
                *firstClusterInUse = 1;
                if (StopAtUsedFirstCluster)
                    return RecoveryStatus::Unknown;
            }
            running = static_cast<int64_t>(static_cast<uint64_t>(running) + static_cast<uint64_t>(run.Delta));
            if (!CountRun(running, run.Length, counted, leftOut))
                return RecoveryStatus::Unknown;
        }
        return leftOut ? RecoveryStatus::Unknown : RateRecoverableClusters(counted, clusters);
    }

private:
    bool CountRun(int64_t first, uint64_t length, uint64_t& counted, bool& leftOut) const;
};

// The counting of the FAT rating: the file's clusters are taken to follow one another from its
// first cluster (a deleted file keeps no chain), and the free FAT entries before the first used
// one are counted. A file with a cluster whose entry no copy of the table could give is Unknown:
// the zeros standing there do not tell that it is free.
struct FatTableRating
{
    std::span<const uint8_t> Fat; // the first copy
    uint8_t EntryWidth = 0;       // 2 (FAT16) or 4 (FAT32)
    uint64_t ClusterCount = 0;
    const std::atomic<int32_t>& Cancel;
    bool StopAtUsedFirstCluster = false;
    std::span<const UnreadableRun> Lost = {}; // byte ranges of Fat that could not be read

    // An entry past the table reads as used: nothing shows that its cluster is free.
    uint32_t Entry(uint64_t cluster) const;
    RecoveryStatus Rate(uint32_t firstCluster, uint64_t clusters, int32_t* firstClusterInUse) const;
};
