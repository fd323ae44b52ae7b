#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDataReader;

// One file of a cabinet as its file table lists it.
struct CabEntry
{
    std::wstring Name;
    uint32_t UncompressedSize = 0;
    uint64_t Modified = 0; // FILETIME from the DOS date and time, no time-zone conversion
    uint16_t Attributes = 0;
};

// Lists the files of a Microsoft Cabinet from its header and file table, for the archive preview.
// Nothing is decompressed.
class CCabFile
{
public:
    static constexpr uint32_t kMaxNameBytes = 32767;
    // What an entry keeps of a name: the most a cabinet's name can hold.
    static constexpr uint32_t kMostKeptNameBytes = 256;

    // 0 listed; -1 not a version 1.3 cabinet with at least one folder and one file; -2 the file
    // table cannot fit in the data. Sets the reader little-endian.
    int Open(CDataReader& reader);

    int GetEntryCount() const { return static_cast<int>(entries.size()); }
    // Null for an index outside the list.
    const CabEntry* GetEntry(int index) const;

    std::vector<CabEntry> entries; // in file-table order
};
