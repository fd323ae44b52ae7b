#pragma once

#include <cstdint>

// Bounds tests that parsers of file contents make before every read inside a buffer.

// True when offset + length, computed without wrap-around, is at most the limit.
inline bool IsRangeWithin(uint32_t offset, uint32_t length, uint32_t limit)
{
    return static_cast<uint64_t>(offset) + length <= limit;
}

// As IsRangeWithin for signed offsets and limits; a negative offset or limit is never within.
inline bool IsRangeWithinSigned(int32_t offset, uint32_t length, int32_t limit)
{
    if (offset < 0 || limit < 0)
        return false;
    return static_cast<uint64_t>(offset) + length <= static_cast<uint64_t>(limit);
}
