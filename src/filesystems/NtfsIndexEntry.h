#pragma once

#include <cstdint>
#include <string>

// One name listed in a folder's "$I30" index.
struct NtfsIndexEntry
{
    std::wstring Name;
    uint64_t RecordNumber = 0; // low 32 bits of the file reference
    uint64_t Size = 0;
    uint32_t Attributes = 0;
    uint64_t Modified = 0; // FILETIME
};
