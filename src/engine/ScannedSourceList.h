#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "disk/DiskSource.h"

// Every disk or volume any search opened, in order. Only ever appended to, so the index a found
// item keeps stays valid for the life of the program; guarded because the interface reads it while
// a search appends.
class ScannedSourceList
{
public:
    // Stores the source; returns its index.
    int32_t Append(const DiskSource& source);
    size_t Count() const;
    // A copy of the entry; false when the index names no entry.
    bool Get(int32_t index, DiskSource& source) const;

private:
    mutable std::mutex m_lock;
    std::deque<DiskSource> m_sources;
};
