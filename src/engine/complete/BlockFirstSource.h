#pragma once

#include <cstdint>
#include <optional>

#include "filesystems/HandleWindowSource.h"

// The volume as content detection reads it at a cluster of the block the raw pass holds: what the
// block holds is copied from it, only the rest is read from the volume. Detection looks at the
// first bytes of every file the pass meets, and the block has them already: without this each
// would be a read through the page cache beside the pass's own reading thread. Valid while the
// block is. The volume's handle is told (CSalvagedSource) only when a read goes past the block: most
// detections never do, and telling it costs system calls.
class CBlockFirstSource : public CWindowSource
{
public:
    // knownBytes: how many bytes from blockStart on the block holds as the volume holds them.
    CBlockFirstSource(int handle, uint64_t blockStart, const uint8_t* block, uint64_t knownBytes)
        : m_handle(handle), m_blockStart(blockStart), m_block(block), m_known(knownBytes)
    {
    }

    uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) override;

private:
    int m_handle;
    std::optional<CHandleWindowSource> m_volume;
    uint64_t m_blockStart;
    const uint8_t* m_block;
    uint64_t m_known;
};
