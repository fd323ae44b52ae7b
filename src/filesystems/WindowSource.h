#pragma once

#include <cstdint>

// Where a windowed CDataReader takes its bytes from: a file descriptor, or an MFT record's data
// stream. The reader asks for whole windows and fills whatever a read leaves with 0xCC.
class CWindowSource
{
public:
    virtual ~CWindowSource() = default;
    // Places up to count bytes from the source position into destination; returns how many were
    // placed (fewer, or 0, when the source ends or cannot be read there). A source read by sector
    // may place the filler for the sectors that cannot be read and count them as placed.
    virtual uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) = 0;
};
