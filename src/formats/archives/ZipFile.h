#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDataReader;
class CWalkMemo;
class CZipNamesMemo;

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
    std::string Name;           // bytes as stored (at most kMostNameBytes), no code-page conversion
    std::string Extra;          // the extra field's bytes up to the first zero byte
    char LastNameByte = 0;      // the name's last byte, also when Name keeps only its beginning
};

// What the member names of an archive tell of the Office package it may be: each name counts for
// the first of these it contains.
enum ZipNameMark : uint8_t {
    ContentTypesName = 1,     // "[Content_Types].xml"
    WorkbookRelsName = 2,     // "xl/_rels"
    DocumentRelsName = 4,     // "word/_rels"
    PresentationRelsName = 8, // "ppt/_rels"
};
uint8_t ZipNameMarkOf(std::string_view name);

// Lists a ZIP archive's members by walking its local headers, and measures a ZIP image by walking
// all of its records. Never decompresses. A member whose sizes follow its data (flag bit 3 with zero
// sizes in its local header, as streaming writers write it) ends at its data descriptor, which gives
// the entry its sizes and CRC.
class CZipFile
{
public:
    // What a listing keeps of a name: more than a row can show.
    static constexpr uint16_t kMostNameBytes = 1024;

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

    // The ZipNameMark bits of the names of the members that ReadLocalHeaders would list (the
    // beginning of a name kept or not). The memo, when given, keeps what the walks learnt, for walks
    // from many starts over one source. Leaves the reader little-endian.
    static uint8_t GetNameMarks(CDataReader& reader, CZipNamesMemo* memo = nullptr);

    // The position where the archive's records end: the data's end, or the first position that
    // holds no ZIP record. 0 when that does not fit 32 bits. The memo, when given, keeps where the
    // walks went, for walks from many starts over one source.
    static uint32_t GetArchiveSize(CDataReader& reader, CWalkMemo* memo = nullptr);

private:
    std::vector<ZipEntry> m_entries;
};
