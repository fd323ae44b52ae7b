#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class CByteSearchMemo;
class CDataReader;
class CTiffArrayMemo;

// One TIFF directory entry as kept.
struct TiffEntry
{
    uint16_t Tag = 0;
    uint16_t Directory =
        0; // 0 image directories, 34665 EXIF, 37500 makers' note, else the sub-directory's tag
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Base = 0;  // what the entry's offsets are relative to
    uint32_t Value = 0; // the value or offset field as read
    uint32_t UnitSize = 0;
    uint64_t TotalSize = 0; // UnitSize x Count, without a 32-bit wrap
};

// Finds the embedded JPEG preview of TIFF and TIFF-based camera raw files (with the Fujifilm RAF and
// Minolta MRW wrappers and the makers' note directories) and measures such files. Keeps only
// directory entries; decodes no image data.
class CTiffParser
{
public:
    // Directories parsed per file, over the chain and every sub-directory: real files have a few, a
    // multi-page scan some hundreds. Raw-scan data can chain millions of tiny ones.
    static constexpr size_t kMostDirectories = 1024;
    // Of those, sub-directories (SubIFDs, EXIF, makers' notes and theirs): real files have a dozen
    // at most (an Olympus note's sections). Offsets in each may name more, each naming more again,
    // so that every header of a raw scan would parse the whole cap's worth.
    static constexpr size_t kMostSubDirectories = 32;
    // MRW blocks walked at most before the raw data: a real file has five (PRD, TTW, WBG, RIF,
    // PAD). A run of more is no MRW header; where it ends is not known.
    static constexpr size_t kMostMrwBlocks = 16;

    void Parse(CDataReader& reader);
    std::string GetMake() const;
    // Length 0 when there is no preview; orientation is an EXIF orientation code (1 when not given).
    void GetPreview(uint32_t& offset, uint32_t& length, uint32_t& orientation);
    // The file's extent; 0 when not determined. memo: what walks from other places of the same
    // source learnt (a raw pass's), for the walks that can share it; arrays: the strip and tile
    // arrays other files of the source own (a raw pass's).
    uint32_t GetFileSize(CByteSearchMemo* memo = nullptr, CTiffArrayMemo* arrays = nullptr);

    const std::vector<TiffEntry>& GetMainEntries() const { return m_mainEntries; }
    const std::vector<TiffEntry>& GetNoteEntries() const { return m_noteEntries; }

private:
    enum class List { Main, Note };

    uint64_t ParseDirectory(uint64_t base, uint64_t offset, uint16_t directory, List list, int depth);
    void ParseMakersNote(uint64_t base, uint64_t offset, int depth);
    void ParseNoteEntries(uint64_t base, uint64_t entriesAt, bool nikon, bool olympus, int depth);
    // Whether the directory at position is to be parsed: not seen before, and within the caps
    // (depth 0: the chain, else a sub-directory); marks it seen.
    bool MarkVisited(uint64_t position, int depth);
    uint64_t FindMrwTiffHeader();
    uint32_t ReadBigEndianU32(uint64_t position) const;
    const TiffEntry* Find(List list, uint16_t tag, int directory = -1) const;
    // The i-th value of an entry (its Value field for Count 1, else from the array it points to).
    bool EntryValue(const TiffEntry& entry, uint32_t index, uint64_t& value) const;
    // Where the values EntryValue reads from the data end; 0 when they are the entry's own.
    uint64_t ArrayEnd(const TiffEntry& entry) const;
    bool FindJpegStrip(uint32_t& offset, uint32_t& length) const;
    bool FindEpsonPreview(uint32_t& offset, uint32_t& length);
    bool FindPanasonicPreview(uint32_t& offset, uint32_t& length) const;
    uint32_t GetMrwFileSize() const;
    uint32_t GetRafFileSize() const;
    uint64_t GetTiffEnd(CByteSearchMemo* memo, CTiffArrayMemo* arrays);

    CDataReader* m_reader = nullptr;
    uint64_t m_dataLength = 0;
    bool m_fujifilm = false;
    bool m_minolta = false;
    bool m_nikonNote = false;
    bool m_olympusNote = false;
    bool m_epsonNote = false;
    std::vector<TiffEntry> m_mainEntries;
    std::vector<TiffEntry> m_noteEntries;
    std::unordered_set<uint64_t> m_visited; // directory positions already parsed
    size_t m_subDirectories = 0;
};

// The extent of the TIFF-based file in reader, by a fresh CTiffParser.
uint32_t GetRawFileSize(CDataReader& reader, CByteSearchMemo* memo = nullptr,
                        CTiffArrayMemo* arrays = nullptr);
