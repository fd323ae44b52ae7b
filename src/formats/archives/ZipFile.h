#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDataReader;
class CWalkMemo;

// One ZIP member as read from a local or a central header.
struct ZipEntry
{
    uint32_t Signature = 0;
    uint16_t Version = 0; // version needed to extract
    uint16_t Flags = 0;   // bit 3: sizes follow in a data descriptor
    uint16_t Method = 0;
    uint16_t ModTime = 0; // DOS time
    uint16_t ModDate = 0; // DOS date
    uint32_t Crc32 = 0;
    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint16_t NameLength = 0;
    uint16_t ExtraLength = 0;
    uint16_t CommentLength = 0; // 0 for local headers
    std::string Name;           // bytes as stored, no code-page conversion
    std::string Extra;          // the extra field's bytes up to the first zero byte
};

// Lists a ZIP archive's members by walking its local headers, and measures a ZIP image by walking
// all of its records. Never decompresses.
class CZipFile
{
public:
    CZipFile() = default;
    virtual ~CZipFile() = default;

    // 2 when the data does not begin with a local header; otherwise lists the members (appending
    // to the list) and returns 0. Leaves the reader little-endian.
    int Open(CDataReader& reader);

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const ZipEntry* GetEntry(int index) const;
    void Clear() { m_entries.clear(); }

    // Both return the header's length, name, extra field (and comment) included.
    static uint32_t ReadLocalHeader(uint64_t offset, CDataReader& reader, ZipEntry& entry);
    static uint32_t ReadCentralHeader(uint64_t offset, CDataReader& reader, ZipEntry& entry);

    void ReadLocalHeaders(CDataReader& reader);

    // The position where the archive's records end: the data's end, or the first position that
    // holds no ZIP record. 0 when that does not fit 32 bits. The memo, when given, keeps where the
    // walks went, for walks from many starts over one source.
    static uint32_t GetArchiveSize(CDataReader& reader, CWalkMemo* memo = nullptr);

private:
    std::vector<ZipEntry> m_entries;
};
