/*
 * Reads the whole "$Bitmap" stream into memory in one read and keeps the byte ranges that could
 * not be read. Queries go through Bits(), which treats the clusters those ranges map as unknown.
 * Any failure leaves the bitmap unloaded, so IsClusterInUse answers false.
 */
#include "engine/NtfsInUseBitmap.h"

#include <new>

#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

void CNtfsInUseBitmap::Load(CMFTEntry& entry, const std::atomic<int32_t>& cancel, uint64_t volumeClusters)
{
    m_volumeClusters = volumeClusters;
    const uint64_t size = entry.GetDataSize();
    // A real "$Bitmap" has one bit per cluster of at most 2^32 clusters.
    if (size == 0 || size > 0xFFFFFFFFu)
        return;
    try {
        m_bytes.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        m_bytes = {};
        return;
    }
    // A cancel seen after the read also discards the bytes, even when the read returned 0.
    if (entry.ReadData(m_bytes.data(), m_bytes.size(), 0, static_cast<uint32_t>(size), &cancel) != 0 ||
        cancel.load(std::memory_order_relaxed) != 0) {
        m_bytes = {};
        return;
    }
    // Taken right after ReadData, so the ranges belong to this read of the stream.
    m_unread = entry.LastReadUnread();
    m_loaded = true;
    if (!m_unread.empty()) {
        uint64_t bytes = 0;
        for (const UnreadableRun& run : m_unread)
            bytes += run.End - run.Start;
        theLog.Printf("%llu bytes of $Bitmap could not be read: files on the clusters they map are rated "
                      "Unknown",
                      static_cast<unsigned long long>(bytes));
    }
}

bool CNtfsInUseBitmap::IsClusterInUse(uint64_t cluster) const
{
    // A cluster above INT64_MAX cannot be passed to IsSet as int64_t and reads as not in use.
    return m_loaded && cluster <= INT64_MAX && Bits().IsSet(static_cast<int64_t>(cluster));
}
