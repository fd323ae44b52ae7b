#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/RecoveryRating.h"

class CMFTEntry;

// An NTFS volume's "$Bitmap": bit c set when cluster c is in use. An NTFS scan loads it when it
// meets the record, and the ratings of that volume's deleted items read it; until it is loaded no
// cluster counts as in use.
class CNtfsInUseBitmap
{
public:
    CNtfsInUseBitmap() = default;
    // A bitmap already read, loaded as it is.
    explicit CNtfsInUseBitmap(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)), m_loaded(true) {}

    // Reads the data of the "$Bitmap" record, for a volume of volumeClusters clusters. Sectors that
    // could not be read leave the clusters their bits map unknown (zeros there would show clusters in
    // use as free), as one that is too short leaves the clusters past its end; the rest is kept. A
    // cancel, a lack of memory or a stream that cannot be read at all leaves it not loaded.
    void Load(CMFTEntry& entry, const std::atomic<int32_t>& cancel, uint64_t volumeClusters = 0);

    bool IsLoaded() const { return m_loaded; }
    // False while not loaded, outside the bitmap and where its bit could not be read.
    bool IsClusterInUse(uint64_t cluster) const;
    CClusterBits Bits() const { return CClusterBits(m_bytes, m_volumeClusters, m_unread); }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<UnreadableRun> m_unread; // byte ranges of m_bytes that could not be read
    uint64_t m_volumeClusters = 0;
    bool m_loaded = false;
};
