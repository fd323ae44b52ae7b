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

    // Reads the data of the "$Bitmap" record whole, for a volume of volumeClusters clusters. A bitmap
    // with holes would show clusters in use as free, so a partial read, a cancel or a lack of memory
    // leaves it not loaded; one that is too short leaves the clusters past its end unknown.
    void Load(CMFTEntry& entry, const std::atomic<int32_t>& cancel, uint64_t volumeClusters = 0);

    bool IsLoaded() const { return m_loaded; }
    // False while not loaded and outside the bitmap.
    bool IsClusterInUse(uint64_t cluster) const;
    CClusterBits Bits() const { return CClusterBits(m_bytes, m_volumeClusters); }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_volumeClusters = 0;
    bool m_loaded = false;
};
