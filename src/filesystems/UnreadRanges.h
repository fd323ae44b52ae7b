#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "disk/SectorRangeRead.h"

namespace ondrevo {

// Whether bytes [start, end) of a read meet one of its byte ranges that could not be read.
inline bool MeetsUnread(std::span<const UnreadableRun> unread, uint64_t start, uint64_t end)
{
    return std::any_of(unread.begin(), unread.end(),
                       [&](const UnreadableRun& run) { return run.Start < end && start < run.End; });
}

} // namespace ondrevo
