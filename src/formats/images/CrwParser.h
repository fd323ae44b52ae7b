#pragma once

#include <cstdint>
#include <vector>

class CDataReader;

// One entry of a CIFF heap directory.
struct CiffEntry
{
    uint16_t Tag = 0;     // the tag word with its top two bits cleared
    uint8_t Location = 0; // the top two bits: 0 = data in the heap
    uint8_t DataType = 0; // bits 11-13
    uint32_t Base = 0;    // start of the heap that holds the entry
    uint32_t Offset = 0;  // relative to Base
    uint32_t Size = 0;
};

// Finds the embedded JPEG preview of a Canon CRW (CIFF heap) file.
class CCrwParser
{
public:
    void Parse(CDataReader& reader);
    const CiffEntry* FindEntry(uint16_t tag) const;
    // Length 0 when there is no preview; orientation is an EXIF orientation code.
    void GetPreview(uint32_t& offset, uint32_t& length, uint32_t& orientation) const;

    const std::vector<CiffEntry>& GetEntries() const { return m_entries; }

private:
    void ReadHeap(uint64_t start, uint64_t end);

    CDataReader* m_reader = nullptr;
    uint64_t m_dataLength = 0;
    std::vector<CiffEntry> m_entries;
};
