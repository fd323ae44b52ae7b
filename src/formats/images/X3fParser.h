#pragma once

#include <cstdint>
#include <vector>

class CDataReader;

// One entry of an X3F section directory.
struct X3fEntry
{
    uint32_t Offset = 0;
    uint32_t Length = 0;
    uint32_t Type = 0; // four characters such as IMA2, read little-endian
};

// Finds the embedded JPEG preview of a Sigma X3F file and where its directory ends.
class CX3fParser
{
public:
    // Entries kept at most: a real directory lists a handful of sections.
    static constexpr uint64_t kMostEntries = 256;

    void Parse(CDataReader& reader);
    // Finds the directory (and the version) without reading its entries: all the size needs.
    void Locate(CDataReader& reader);
    // Length 0 when there is no preview.
    void GetPreview(uint32_t& offset, uint32_t& length) const;
    // The end of the directory and the 4-byte pointer after it; 0 without a directory.
    uint32_t GetDirectoryEnd() const;

    uint32_t GetVersion() const { return m_version; }
    uint32_t GetDirectoryOffset() const { return static_cast<uint32_t>(m_directoryOffset); }
    const std::vector<X3fEntry>& GetEntries() const { return m_entries; }

private:
    // Whether an X3F header of a known version begins at position.
    bool BeginsFile(uint64_t position) const;
    uint64_t FindDirectory(uint64_t from) const;

    CDataReader* m_reader = nullptr;
    uint64_t m_dataLength = 0;
    uint64_t m_directoryOffset = 0;
    uint32_t m_version = 0;
    std::vector<X3fEntry> m_entries;
};

// The extent of the X3F file in reader (its directory's end), by a fresh CX3fParser's Locate.
uint32_t GetX3fFileSize(CDataReader& reader);
