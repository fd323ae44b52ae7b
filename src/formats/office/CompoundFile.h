#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CCompoundFileClaims;
class CDataReader;

// One 128-byte directory entry of a compound file, kept as read.
struct CompoundDirEntry
{
    char16_t Name[32] = {};  // UTF-16 as stored, zero-terminated when shorter than 32 units
    uint16_t NameLength = 0; // in bytes, terminator included
    uint8_t EntryType = 0;
    uint8_t Colour = 0;
    uint32_t LeftSibling = 0xFFFFFFFF;
    uint32_t RightSibling = 0xFFFFFFFF;
    uint32_t Child = 0xFFFFFFFF;
    uint8_t ClassId[16] = {};
    uint32_t StateBits = 0;
    uint64_t CreationTime = 0;
    uint64_t ModificationTime = 0;
    uint32_t StartSector = 0;
    uint32_t StreamSize = 0;
    uint32_t StreamSizeHigh = 0; // not used: version-3 streams are below 4 GiB

    // True when the stored name begins with these UTF-16 units (callers find streams this way).
    bool NameBeginsWith(std::u16string_view prefix) const;
};

// Header, allocation tables and mini stream of one attached compound file.
struct CompoundHeader
{
    uint32_t SectorShift = 0;
    uint32_t MiniSectorShift = 0;
    uint32_t MiniStreamCutoff = 0;
    std::vector<uint32_t> Fat;
    std::vector<uint32_t> Difat; // the FAT's own sector numbers
    std::vector<uint32_t> MiniFat;
    std::vector<uint32_t> MiniFatSectors;
    std::vector<uint8_t> MiniStream; // the root entry's stream as far as its chain holds data
    uint64_t MiniStreamSize = 0;     // its stated size when larger: the rest reads as zeros
    std::vector<uint32_t> MiniStreamSectors;

    uint32_t SectorSize() const { return 1u << SectorShift; }
};

// The directory of one attached compound file: entry 0 is the root.
struct CompoundDirectory
{
    std::vector<CompoundDirEntry> Entries;
    std::vector<uint32_t> Sectors;
    // One sector, sized once the header has named the sector size.
    std::vector<uint8_t> SectorBuffer;
};

// Reads the structured-storage (compound document) format: header, FAT with its DIFAT, mini FAT,
// mini stream and directory. Only reads; streams are found by the callers through the entries.
class CCompoundFile
{
public:
    CCompoundFile() = default;
    virtual ~CCompoundFile() = default;
    CCompoundFile(const CCompoundFile&) = delete;
    CCompoundFile& operator=(const CCompoundFile&) = delete;

    // claims: the sectors other compound files of the source are read from (a raw pass's); the
    // file's structures are then read only from sectors no other file's structures use.
    void Attach(CDataReader& reader, CCompoundFileClaims* claims = nullptr);
    // 0 ok; -1 header or DIFAT; -2 FAT; -3 mini FAT; -4 directory.
    int Parse();

    int GetEntryCount() const;
    const CompoundDirEntry* GetEntry(int index) const;

    // Copies up to length bytes of the entry's stream into buffer; always 0. Bytes a damaged chain
    // leaves unread keep the buffer's previous contents.
    int ReadStream(const CompoundDirEntry& entry, uint8_t* buffer, uint32_t length);

    // The file's extent from its sectors in use; 0 when it does not parse or does not fit 32 bits.
    uint32_t GetFileSize(CDataReader& reader, CCompoundFileClaims* claims = nullptr);

private:
    bool ReadDifat();
    bool ReadFat();
    bool ReadMiniFat();
    bool ReadDirectory();
    bool LoadMiniStream(const CompoundDirEntry& root);
    // Whether the structures of this file may be read from the sector: always without claims.
    bool Claim(uint32_t sector);
    void ReadSector(uint32_t sector, uint32_t count, uint8_t* destination, uint32_t& copied);
    std::vector<uint32_t> CollectLargeStreamSectors() const;
    bool IsInsideData(uint32_t sector) const;

    bool m_attached = false;
    CDataReader* m_reader = nullptr;
    CCompoundFileClaims* m_claims = nullptr;
    uint64_t m_dataLength = 0;
    std::unique_ptr<CompoundHeader> m_header;
    std::unique_ptr<CompoundDirectory> m_directory;
};

// The extent of the compound file in reader, by a fresh CCompoundFile; 0 when it does not parse.
uint32_t GetCompoundFileSize(CDataReader& reader, CCompoundFileClaims* claims = nullptr);
