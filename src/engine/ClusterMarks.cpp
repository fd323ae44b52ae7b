/*
 * Holds one bit per cluster in a byte vector sized from the disk's geometry. Marks are set with a
 * relaxed atomic fetch_or on the whole byte, so two markers touching bits of one byte keep both
 * bits, and reads load that byte the same way. Nothing marks until Allocate or AllocateBytes runs;
 * Free drops the bits and returns to that state.
 */
#include "engine/ClusterMarks.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "disk/LogicalDisk.h"

namespace {

// FAT clusters start at the first data sector; for any other file system the bitmap counts from
// byte 0 of the volume.
uint64_t DataAreaOffset(const CLogicalDisk& disk)
{
    if (disk.FileSystem == FileSystemKind::FAT16 || disk.FileSystem == FileSystemKind::FAT32)
        return disk.FirstDataSector * disk.SectorSize;
    return 0;
}

uint64_t BitmapBytesOf(const CLogicalDisk& disk)
{
    const uint64_t clusterBytes = static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize;
    const uint64_t bytes = CClusterMarks::BytesFor(disk.Size, DataAreaOffset(disk), clusterBytes);
    // For FAT with 1000 data clusters, BytesFor gives (1000 + 7) / 8 = 125 bytes, but bits 0 ..
    // 1001 are needed: 1002 bits, so 126 bytes.
    if (bytes == 0 || DataAreaOffset(disk) == 0)
        return bytes;
    // FAT numbers its N data clusters 2 .. N + 1: bits counted from 0 need two more.
    const uint64_t clusters =
        std::min<uint64_t>((disk.Size - DataAreaOffset(disk)) / clusterBytes + 2, uint64_t{1} << 32);
    return (clusters + 7) / 8;
}

} // namespace

uint64_t CClusterMarks::BytesFor(uint64_t volumeBytes, uint64_t dataAreaOffset, uint64_t clusterBytes)
{
    // A zero cluster size would divide by zero.
    if (clusterBytes == 0 || dataAreaOffset >= volumeBytes)
        return 0;
    // 2^32 bits caps the bitmap at 512 MiB.
    const uint64_t bits =
        std::min<uint64_t>((volumeBytes - dataAreaOffset) / clusterBytes, uint64_t{1} << 32);
    return (bits + 7) / 8;
}

void CClusterMarks::Allocate(const CLogicalDisk& disk)
{
    AllocateBytes(BitmapBytesOf(disk));
}

void CClusterMarks::AllocateBytes(uint64_t bytes)
{
    m_bits = {};
    // A failed allocation still counts as allocated, but the bitmap is empty: every mark is
    // dropped by the size check and every cluster reads as unmarked.
    try {
        m_bits.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
        m_bits = {};
    }
    m_allocated = true;
}

void CClusterMarks::Free()
{
    m_allocated = false;
    m_bits = {};
}

void CClusterMarks::Mark(uint32_t cluster)
{
    // Clusters past the bitmap's bytes are ignored rather than written out of range.
    if (m_allocated && cluster / 8 < m_bits.size())
        std::atomic_ref<uint8_t>(m_bits[cluster / 8])
            .fetch_or(static_cast<uint8_t>(1u << (cluster % 8)), std::memory_order_relaxed);
}

bool CClusterMarks::IsMarked(uint32_t cluster) const
{
    if (!m_allocated || cluster / 8 >= m_bits.size())
        return false;
    // Read as atomically as it is written; the byte itself is never changed through this.
    auto& byte = const_cast<uint8_t&>(m_bits[cluster / 8]);
    return (std::atomic_ref<uint8_t>(byte).load(std::memory_order_relaxed) >> (cluster % 8) & 1u) != 0;
}
