#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/ByteOrder.h"

namespace ondrevo {

// Little-endian fields of one block of memory. A byte past the block's end reads as the filler 0xCC,
// as it does through CDataReader, so a parser that runs off a damaged structure sees that pattern
// instead of reading outside the block. Cheap enough for the MFT scan's per-record work.
class CBoundedBytes
{
public:
    CBoundedBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_data; }
    bool Contains(uint64_t position, uint64_t count) const
    {
        return position <= m_size && count <= m_size - position;
    }

    uint8_t U8(uint64_t position) const { return position < m_size ? m_data[position] : 0xCC; }
    uint16_t U16(uint64_t position) const
    {
        return Contains(position, 2) ? LoadU16LE(m_data + position)
                                     : static_cast<uint16_t>(Slow(position, 2));
    }
    uint32_t U32(uint64_t position) const
    {
        return Contains(position, 4) ? LoadU32LE(m_data + position)
                                     : static_cast<uint32_t>(Slow(position, 4));
    }
    uint64_t U64(uint64_t position) const
    {
        return Contains(position, 8) ? LoadU64LE(m_data + position) : Slow(position, 8);
    }

private:
    uint64_t Slow(uint64_t position, int width) const
    {
        uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | U8(position + static_cast<uint64_t>(i));
        return value;
    }

    const uint8_t* m_data;
    size_t m_size;
};

} // namespace ondrevo
