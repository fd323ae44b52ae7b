/*
 * Rates how much of a deleted file's data can still be recovered, by counting the clusters an
 * allocation map shows as free against the file's cluster count. RateRecoverableClusters maps that
 * share to a status. CClusterBits counts the clear bits of a cluster bitmap and tells which ranges
 * it cannot speak for, NtfsRunRating feeds it an NTFS stream's absolute runs, and FatTableRating
 * walks FAT entries from the first cluster. The counting loops test the shared cancel flag and
 * give up with false or Unknown once it is set.
 */
#include "engine/RecoveryRating.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "foundation/ByteOrder.h"

namespace {

// The cancel flag is tested once per this many clusters inside one long stretch.
constexpr int64_t CancelTestStride = 1 << 20;

} // namespace

RecoveryStatus RateRecoverableClusters(uint64_t counted, uint64_t clusters)
{
    const double percent = static_cast<double>(counted) / static_cast<double>(clusters) * 100.0;
    // 0 of 0 gives NaN and counts as whole; sparse runs can push counted above clusters. For
    // example, 45 of 50 is 90%, which is Medium, while 46 of 50 is 92%, which is Good.
    if (std::isnan(percent) || percent >= 100.0)
        return RecoveryStatus::VeryGood;
    if (percent == 0.0)
        return RecoveryStatus::Overwritten;
    if (percent <= 50.0)
        return RecoveryStatus::Poor;
    if (percent <= 90.0)
        return RecoveryStatus::Medium;
    return RecoveryStatus::Good;
}

uint64_t ClustersOfSize(uint64_t size, uint64_t clusterBytes)
{
    if (clusterBytes == 0)
        return 0;
    // Rounds up, so 5000 bytes in 4096-byte clusters fill 2.
    return size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
}

bool CClusterBits::CountClear(int64_t first, int64_t end, const std::atomic<int32_t>& cancel,
                              uint64_t& counted) const
{
    // Nothing of a file lies past the volume's end, whatever the bitmap says of those clusters.
    const uint64_t held = m_volumeClusters != 0 ? std::min(BitCount(), m_volumeClusters) : BitCount();
    // Clamped so that the int64_t comparisons below cannot overflow.
    const int64_t bits = static_cast<int64_t>(std::min<uint64_t>(held, INT64_MAX));
    int64_t cluster = std::max<int64_t>(first, 0);
    end = std::min(end, bits);
    while (cluster < end) {
        if (cancel.load(std::memory_order_relaxed) != 0)
            return false;
        const int64_t stretchEnd = std::min(end, cluster + CancelTestStride);
        // Bit by bit up to a byte boundary, then whole bytes.
        for (; cluster < stretchEnd && (cluster % 8 != 0 || stretchEnd - cluster < 8); ++cluster)
            counted += IsSet(cluster) ? 0 : 1;
        // popcount counts the set bits, so 8 minus it is the number of free clusters in that byte.
        for (; stretchEnd - cluster >= 8; cluster += 8)
            counted += 8 - static_cast<uint64_t>(std::popcount(m_bytes[static_cast<size_t>(cluster / 8)]));
        for (; cluster < stretchEnd; ++cluster)
            counted += IsSet(cluster) ? 0 : 1;
    }
    return true;
}

bool CClusterBits::MeetsUnread(int64_t first, int64_t end) const
{
    if (end <= 0 || end <= first)
        return false;
    const uint64_t from = static_cast<uint64_t>(std::max<int64_t>(first, 0));
    const auto to = static_cast<uint64_t>(end);
    // Byte b holds the bits of clusters 8b to 8b + 7.
    return std::any_of(m_unreadBytes.begin(), m_unreadBytes.end(), [&](const UnreadableRun& run) {
        // The cluster range becomes the bytes from/8 up to (to + 7)/8. For example, clusters [9,
        // 17) cover bytes [1, 3), which meets an unread run of byte 2.
        return run.Start < (to + 7) / 8 && from / 8 < run.End;
    });
}

bool NtfsRunRating::CountRun(int64_t first, uint64_t length, uint64_t& counted, bool& leftOut) const
{
    // Limits the length so that first plus length never passes INT64_MAX.
    const uint64_t room = static_cast<uint64_t>(INT64_MAX - std::max<int64_t>(first, 0));
    const int64_t end = first + static_cast<int64_t>(std::min(length, room));
    // leftOut builds up over all runs, and the rating ends Unknown only after the last run.
    leftOut = leftOut || InUse.LeavesOut(first, end);
    // A run past the bitmap counts nothing, but it may already have set leftOut.
    if (first >= static_cast<int64_t>(InUse.BitCount()))
        return true;
    return InUse.CountClear(first, end, Cancel, counted);
}

uint32_t FatTableRating::Entry(uint64_t cluster) const
{
    const uint64_t offset = cluster * EntryWidth;
    // An entry width of 0, or an entry past the table, reads as used, which ends Rate's count.
    if (EntryWidth == 0 || offset + EntryWidth > Fat.size())
        return 0xFFFFFFFF;
    if (EntryWidth == 2)
        return ondrevo::LoadU16LE(Fat.data() + offset);
    return ondrevo::LoadU32LE(Fat.data() + offset);
}

RecoveryStatus FatTableRating::Rate(uint32_t firstCluster, uint64_t clusters,
                                    int32_t* firstClusterInUse) const
{
    if (firstClusterInUse != nullptr && Entry(firstCluster) != 0) {
        *firstClusterInUse = 1;
        if (StopAtUsedFirstCluster)
            return RecoveryStatus::Unknown;
    }
    uint64_t counted = 0;
    // The end is clipped to ClusterCount; clusters past it still count in the denominator, which
    // lowers the rating.
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(firstCluster) + clusters, ClusterCount);
    const uint64_t entriesFrom = uint64_t(firstCluster) * EntryWidth;
    const uint64_t entriesEnd = end * EntryWidth;
    // Lost holds byte ranges of the table, so it is compared with the byte span of these clusters'
    // entries.
    if (std::any_of(Lost.begin(), Lost.end(), [&](const UnreadableRun& run) {
            return run.Start < entriesEnd && entriesFrom < run.End;
        }))
        return RecoveryStatus::Unknown;
    for (uint64_t cluster = firstCluster; cluster < end; ++cluster) {
        if (Cancel.load(std::memory_order_relaxed) != 0)
            return RecoveryStatus::Unknown;
        // The clusters are taken to be contiguous, so counting stops at the first used entry, even
        // if free ones follow it.
        if (Entry(cluster) != 0)
            break;
        ++counted;
    }
    return RateRecoverableClusters(counted, clusters);
}
