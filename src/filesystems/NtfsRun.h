#pragma once

#include <cstdint>

// One data run of a stream: its length in clusters and its first cluster relative to the previous
// run's (0 = sparse). A marker {0, -1} starts each attribute extent and resets the running cluster.
struct NtfsRun
{
    uint64_t Length = 0;
    int64_t Delta = 0;

    bool IsMarker() const { return Length == 0 && Delta == -1; }
};
