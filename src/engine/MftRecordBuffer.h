#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "disk/LogicalDisk.h"

// A buffer for one MFT record of the disk; false when there is no memory or no record size.
inline bool MakeMftRecordBuffer(const CLogicalDisk& disk, std::vector<uint8_t>& record)
{
    try {
        record.assign(disk.MftRecordSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !record.empty();
}
