/*
 * Reads the volume through the held block first, going to a volume source opened on the handle
 * only for bytes past what the block knows.
 */
#include "engine/complete/BlockFirstSource.h"

#include <algorithm>
#include <cstring>

uint32_t CBlockFirstSource::ReadAt(uint64_t position, uint8_t* destination, uint32_t count)
{
    uint32_t placed = 0;
    if (m_block != nullptr && position >= m_blockStart && position - m_blockStart < m_known) {
        // E.g. 4096 known bytes, a position 4000 past blockStart and a count of 512: 96 bytes are
        // copied, 416 read.
        placed = static_cast<uint32_t>(std::min<uint64_t>(count, m_known - (position - m_blockStart)));
        std::memcpy(destination, m_block + (position - m_blockStart), placed);
    }
    if (placed < count) {
        if (!m_volume)
            m_volume.emplace(m_handle);
        placed += m_volume->ReadAt(position + placed, destination + placed, count - placed);
    }
    return placed;
}
