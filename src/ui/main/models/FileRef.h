#pragma once

#include <cstdint>

#include "engine/ResultSet.h"

// One found file: its run and its index in the run's items. Valid while the run is in the trees.
struct FileRef
{
    ResultSet* Run = nullptr;
    uint32_t Index = 0;

    FoundItem& Item() const { return Run->At(Index); }
    bool operator==(const FileRef&) const = default;
};
