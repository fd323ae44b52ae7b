#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDataReader;
class CWalkMemo;

// One file header (block 0x74) or new-style subblock (0x7A) of a RAR 1.5-4.x archive.
struct RarEntry
{
    uint16_t HeadCrc = 0;
    uint8_t HeadType = 0;
    uint16_t HeadFlags = 0;
    uint16_t HeadSize = 0;
    uint32_t PackSize = 0; // low parts of the sizes
    uint32_t UnpSize = 0;
    uint8_t HostOS = 0;
    uint32_t FileCrc = 0;
    uint32_t FileTime = 0; // DOS time (low 16 bits) and date (high 16 bits)
    uint8_t UnpVer = 0;
    uint8_t Method = 0;
    uint16_t NameSize = 0;
    uint32_t FileAttr = 0;
    uint32_t HighPackSize = 0; // present when HeadFlags has 0x100
    uint32_t HighUnpSize = 0;
    uint64_t PackedSize = 0;
    uint64_t UnpackedSize = 0;
    std::wstring Name;
    uint64_t Modified = 0; // FILETIME of the DOS date and time, no time-zone conversion

    bool IsFolder() const { return (HeadFlags & 0xE0) == 0xE0; }
};

// Lists the members of a RAR archive of the 1.5-4.x block format and measures a RAR image by walking
// its blocks. Never decompresses or checks CRCs. RAR 5 archives and self-extracting ones (which do
// not begin with the marker) are refused.
class CRarFile
{
public:
    // What a listing keeps of a name: more than a row can show.
    static constexpr size_t kMostNameCharacters = 1024;

    CRarFile() = default;
    virtual ~CRarFile() = default;

    // -1 when the data does not begin with the marker 52 61 72 21 1A 07 00; otherwise lists the file
    // headers (appending to the list) and returns 0.
    int Open(CDataReader& reader);

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const RarEntry* GetEntry(int index) const;

    // Where the archive ends: after its end-of-archive block, at the first block of an unknown type,
    // or where the walk leaves the data. 0 without the marker or when that does not fit 32 bits. The
    // memo, when given, keeps where the walks went, for walks from many starts over one source.
    static uint32_t GetArchiveSize(CDataReader& reader, CWalkMemo* memo = nullptr);

private:
    std::vector<RarEntry> m_entries;
};
