/*
 * Turns $MFT's run list into extents, each mapping MFT byte offsets to byte offsets in the open
 * source file or device. The constructor builds the extents once, and WillNeed clips each
 * requested range to the extents it overlaps and passes a read-ahead hint for each piece.
 */
#include "engine/fast/MftReadAdvice.h"

#include <fcntl.h>

#include <algorithm>

#include "disk/LogicalDisk.h"

CMftReadAdvice::CMftReadAdvice(const CLogicalDisk& disk, const std::vector<NtfsRun>& runs)
{
    // The volume's first byte in the file the reads go to.
    uint64_t volumeStart = 0;
    // Partitions are read through the physical disk's handle, shifted by the partition's start.
    // Other kinds leave no extents, so WillNeed gives no advice.
    switch (disk.Kind) {
    case DiskSourceKind::LogicalDisk:
    case DiskSourceKind::LogicalDiskImage:
        m_handle = disk.GetHandle();
        break;
    case DiskSourceKind::PartitionOnPhysicalDisk:
    case DiskSourceKind::PartitionInPhysicalDiskImage:
        m_handle = disk.PhysicalDisk.GetHandle();
        volumeStart = disk.StartSector * disk.SectorSize;
        break;
    default:
        return;
    }
    const uint64_t clusterBytes = static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize;
    if (m_handle < 0 || clusterBytes == 0)
        return;
    // The runs decode as the stream's own map does; sparse and damaged runs are left out.
    uint64_t vcn = 0;
    int64_t lcn = 0;
    for (const NtfsRun& run : runs) {
        if (run.IsMarker()) {
            lcn = 0;
            continue;
        }
        const uint64_t limit = UINT64_MAX / clusterBytes;
        // Stop before an offset times clusterBytes could overflow.
        if (run.Length > limit || vcn > limit - run.Length || static_cast<uint64_t>(lcn) > limit)
            break;
        if (run.Delta != 0)
            lcn = static_cast<int64_t>(static_cast<uint64_t>(lcn) + static_cast<uint64_t>(run.Delta));
        // Deltas add up: with 4096-byte clusters, Delta 100 and Length 8 give MFT offset 0, source
        // volumeStart + 409600, 32768 bytes. Zero-delta runs still advance vcn.
        if (run.Delta != 0 && run.Length != 0 && lcn >= 0 &&
            static_cast<uint64_t>(lcn) <= limit - volumeStart / clusterBytes - 1)
            m_extents.push_back({vcn * clusterBytes, volumeStart + static_cast<uint64_t>(lcn) * clusterBytes,
                                 run.Length * clusterBytes});
        vcn += run.Length;
    }
}

void CMftReadAdvice::WillNeed(uint64_t offset, uint64_t bytes) const
{
    const uint64_t end = offset + bytes;
    for (const Extent& extent : m_extents) {
        const uint64_t from = std::max(offset, extent.MftOffset);
        const uint64_t to = std::min(end, extent.MftOffset + extent.Bytes);
        if (from >= to)
            continue;
        // The extent's source offset plus the distance from the extent's start.
        posix_fadvise(m_handle, static_cast<off_t>(extent.SourceOffset + (from - extent.MftOffset)),
                      static_cast<off_t>(to - from), POSIX_FADV_WILLNEED);
    }
}
