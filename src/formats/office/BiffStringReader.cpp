/*
 * Reads little-endian integers and workbook strings from an ordered list of byte pieces, moving on
 * whenever one is used up. AtEnd steps over finished and empty pieces, so each byte read lands on
 * real data and plain reads cross piece boundaries freely. Only ReadCharacters treats a boundary
 * as special, taking the width byte a continued piece starts with. WalkBiff8String serves both
 * reading and skipping; it keeps characters only when given a buffer.
 */
#include "formats/office/BiffStringReader.h"

#include "formats/text/AnsiText.h"
#include "formats/text/Utf16Text.h"

#include <algorithm>

void CBiffStringReader::AddSegment(const uint8_t* data, size_t length)
{
    segments_.push_back({data, length});
}

void CBiffStringReader::AddSegments(const CBiffStringReader& other)
{
    segments_.insert(segments_.end(), other.segments_.begin(), other.segments_.end());
}

bool CBiffStringReader::NextSegment()
{
    // Past the last piece segment_ stays at size() rather than growing, so AtSegmentEnd and AtEnd
    // keep reporting the end.
    if (segment_ >= segments_.size())
        return false;
    ++segment_;
    offset_ = 0;
    return segment_ < segments_.size();
}

bool CBiffStringReader::AtEnd()
{
    while (segment_ < segments_.size() && AtSegmentEnd())
        NextSegment();
    return segment_ >= segments_.size();
}

bool CBiffStringReader::ReadByte(uint8_t& value)
{
    if (AtEnd())
        return false;
    value = segments_[segment_].Data[offset_++];
    return true;
}

bool CBiffStringReader::ReadU16(uint16_t& value)
{
    uint8_t low = 0, high = 0;
    if (!ReadByte(low) || !ReadByte(high))
        return false;
    // Low byte first: bytes 0x34 then 0x12 give 0x1234, even when the two come from different
    // pieces.
    value = static_cast<uint16_t>(low | (high << 8));
    return true;
}

bool CBiffStringReader::ReadU32(uint32_t& value)
{
    uint16_t low = 0, high = 0;
    if (!ReadU16(low) || !ReadU16(high))
        return false;
    value = low | (static_cast<uint32_t>(high) << 16);
    return true;
}

bool CBiffStringReader::Skip(uint64_t count)
{
    while (count > 0) {
        if (AtEnd())
            return false;
        const size_t left = segments_[segment_].Length - offset_;
        // Each pass goes at most to the end of the current piece and AtEnd then advances: skipping
        // 10 from the start of pieces of 4 and 8 bytes takes 4, then 6.
        const size_t step = count < left ? static_cast<size_t>(count) : left;
        offset_ += step;
        count -= step;
    }
    return true;
}

bool CBiffStringReader::ReadCount(bool shortCount, uint16_t& count)
{
    if (!shortCount)
        return ReadU16(count);
    uint8_t shortValue = 0;
    if (!ReadByte(shortValue))
        return false;
    count = shortValue;
    return true;
}

bool CBiffStringReader::ReadBiff8String(std::wstring& text, bool shortCount, size_t maxKept)
{
    std::u16string units;
    const bool complete = WalkBiff8String(&units, shortCount, maxKept);
    text = WideFromUtf16(units);
    return complete;
}

bool CBiffStringReader::SkipBiff8String()
{
    return WalkBiff8String(nullptr, false, 0);
}

bool CBiffStringReader::WalkBiff8String(std::u16string* units, bool shortCount, size_t maxKept)
{
    uint16_t count = 0;
    uint8_t options = 0;
    if (!ReadCount(shortCount, count))
        return false;
    uint16_t runs = 0;
    uint32_t extended = 0;
    // Bit 0x08 adds a rich-run count and bit 0x04 an extended size, both read before the
    // characters; their data follows the characters and is skipped at 4 bytes per run, so 3 runs
    // and 10 extended bytes skip 22.
    if (!ReadByte(options) || ((options & 0x08) && !ReadU16(runs)) ||
        ((options & 0x04) && !ReadU32(extended)))
        return false;
    return ReadCharacters(count, (options & 0x01) != 0, units, maxKept) &&
           Skip(uint64_t{runs} * 4 + extended);
}

bool CBiffStringReader::ReadCharacters(uint16_t count, bool wide, std::u16string* units, size_t maxKept)
{
    for (uint32_t i = 0; i < count;) {
        // Checked only before a character, so a width byte is taken only between characters; a
        // wide character split across pieces is read straight across, with no width byte.
        if (AtSegmentEnd()) {
            // The characters go on in the next piece, which starts with their width.
            uint8_t continued = 0;
            if (!NextSegment() || !ReadByte(continued))
                return false;
            wide = (continued & 0x01) != 0;
        }
        // Once maxKept characters are held, the rest fall through to the bulk step below and are
        // still consumed, so the reader ends after the string.
        if (units && units->size() < maxKept) {
            if (wide) {
                uint16_t unit = 0;
                if (!ReadU16(unit))
                    return false;
                units->push_back(static_cast<char16_t>(unit));
            } else {
                uint8_t byte = 0;
                if (!ReadByte(byte))
                    return false;
                units->push_back(static_cast<char16_t>(AnsiCharToWide(byte)));
            }
            ++i;
            continue;
        }
        // Characters not kept: step over as many as this piece holds at once.
        if (segment_ >= segments_.size())
            return false;
        const size_t width = wide ? 2 : 1;
        // Whole characters left in this piece: 5 bytes of wide characters give 2, and 0 means only
        // part of one remains.
        const size_t inPiece = (segments_[segment_].Length - offset_) / width;
        const size_t step = std::min<size_t>(count - i, inPiece);
        if (step == 0) {
            // A 16-bit character split between two pieces is read across them, as a kept one is.
            uint16_t unit = 0;
            if (!ReadU16(unit))
                return false;
            ++i;
            continue;
        }
        offset_ += step * width;
        i += static_cast<uint32_t>(step);
    }
    return true;
}

bool CBiffStringReader::ReadAnsiString(std::wstring& text, bool shortCount)
{
    text.clear();
    uint16_t count = 0;
    if (!ReadCount(shortCount, count))
        return false;
    // No option byte and no width byte at piece boundaries: the characters are read straight
    // across pieces.
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t byte = 0;
        if (!ReadByte(byte))
            return false;
        text.push_back(AnsiCharToWide(byte));
    }
    return true;
}
