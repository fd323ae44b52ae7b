#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the strings of a binary workbook from one record's data or from a record continued by
// CONTINUE records (the shared-string table). Each piece is a separate segment: where a string's
// characters go on in the next piece, that piece begins with an option byte that gives the width
// of the characters left; a piece that begins anywhere else is read on as it stands.
class CBiffStringReader
{
public:
    void AddSegment(const uint8_t* data, size_t length);
    // Appends the pieces of another reader (which must not have been read from).
    void AddSegments(const CBiffStringReader& other);

    bool AtEnd();
    // A BIFF8 string: 16-bit count (8-bit when shortCount), options, rich-run count and extended
    // size when flagged, characters, then the runs and extended data. Only the first maxKept
    // characters are kept; the rest are stepped over. False when the data ends before the string
    // does; text then holds the characters kept.
    bool ReadBiff8String(std::wstring& text, bool shortCount = false, size_t maxKept = SIZE_MAX);
    // Steps over a BIFF8 string (16-bit count) as ReadBiff8String reads one, keeping nothing.
    bool SkipBiff8String();
    // A string of earlier versions: 16-bit count (8-bit when shortCount) and 8-bit characters.
    bool ReadAnsiString(std::wstring& text, bool shortCount = false);

private:
    struct Segment
    {
        const uint8_t* Data;
        size_t Length;
    };

    bool ReadByte(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    bool Skip(uint64_t count);
    bool ReadCount(bool shortCount, uint16_t& count);
    bool WalkBiff8String(std::u16string* units, bool shortCount, size_t maxKept);
    bool ReadCharacters(uint16_t count, bool wide, std::u16string* units, size_t maxKept);
    bool AtSegmentEnd() const { return segment_ < segments_.size() && offset_ >= segments_[segment_].Length; }
    bool NextSegment();

    std::vector<Segment> segments_;
    size_t segment_ = 0;
    size_t offset_ = 0;
};
