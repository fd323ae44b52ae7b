/*
 * Picks the embedded JPEG preview from the entries CTiffParser::Parse gathered, trying
 * maker-specific places in a fixed order, then image strips and the JPEG offset tags of the main
 * directories. A candidate counts only when both its offset and length are nonzero; later sources
 * are tried only while none has been found.
 */
#include "filesystems/DataReader.h"
#include "formats/images/TiffParser.h"

namespace {

constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kJpegOffset = 513;
constexpr uint16_t kJpegLength = 514;
constexpr uint16_t kOrientation = 274;
constexpr uint16_t kEpsonPreview = 640;
constexpr uint16_t kMakerNote = 37500;
constexpr uint16_t kPanasonicPreview = 46;
constexpr uint32_t kMostStrips = 100;

bool Found(uint32_t offset, uint32_t length)
{
    // An offset of 0 counts as no preview, even with a length.
    return offset != 0 && length != 0;
}

} // namespace

bool CTiffParser::FindEpsonPreview(uint32_t& offset, uint32_t& length)
{
    const TiffEntry* preview = Find(List::Note, kEpsonPreview);
    if (!preview)
        return false;
    offset = preview->Value;
    // The two bytes after offset must read 0xFFD8 in the reader's current byte order, and offset +
    // 3 must lie inside the data.
    if (uint64_t{offset} + 3 >= m_dataLength || m_reader->ReadU16(uint64_t{offset} + 1) != 0xFFD8)
        return false;
    // The entry's 64-bit TotalSize is clamped to the 32-bit length.
    length = static_cast<uint32_t>(std::min<uint64_t>(preview->TotalSize, 0xFFFFFFFF));
    // The stored preview lacks its first FF; a memory source gets it back (a disk source is never
    // written).
    m_reader->WriteU8(offset, 0xFF);
    return true;
}

bool CTiffParser::FindPanasonicPreview(uint32_t& offset, uint32_t& length) const
{
    // RW2 files keep a whole JPEG as the value of their first directory's tag 46.
    const TiffEntry* preview = Find(List::Main, kPanasonicPreview, 0);
    if (!preview || preview->Type != 7)
        return false;
    const uint64_t start = uint64_t{preview->Base} + preview->Value;
    // The whole value must fit in the data and begin with FF D8 FF.
    if (start + preview->Count > m_dataLength || m_reader->ReadU8(start) != 0xFF ||
        m_reader->ReadU8(start + 1) != 0xD8 || m_reader->ReadU8(start + 2) != 0xFF)
        return false;
    offset = static_cast<uint32_t>(start);
    length = preview->Count;
    return true;
}

bool CTiffParser::FindJpegStrip(uint32_t& offset, uint32_t& length) const
{
    std::vector<const TiffEntry*> offsets, counts;
    for (const TiffEntry& entry : m_mainEntries) {
        if (entry.Tag == kStripOffsets)
            offsets.push_back(&entry);
        else if (entry.Tag == kStripByteCounts)
            counts.push_back(&entry);
    }
    // Offset and count entries are paired in the order they appear; unpaired ones are ignored.
    for (size_t pair = 0; pair < std::min(offsets.size(), counts.size()); ++pair) {
        // Up to 100 strips per pair are tried, and the first that begins FF D8 FF wins.
        for (uint32_t i = 0; i < kMostStrips; ++i) {
            uint64_t stripOffset = 0, stripLength = 0;
            if (!EntryValue(*offsets[pair], i, stripOffset) || !EntryValue(*counts[pair], i, stripLength))
                break;
            const uint64_t start = offsets[pair]->Base + stripOffset;
            if (start >= m_dataLength)
                continue;
            // A strip running past the data is cut at its end: start 900 with length 500 in 1000
            // bytes gives 100.
            stripLength = std::min(stripLength, m_dataLength - start);
            if (stripLength == 0 || m_reader->ReadU8(start) != 0xFF || m_reader->ReadU8(start + 1) != 0xD8 ||
                m_reader->ReadU8(start + 2) != 0xFF)
                continue;
            offset = static_cast<uint32_t>(start);
            length = static_cast<uint32_t>(stripLength);
            return true;
        }
    }
    return false;
}

void CTiffParser::GetPreview(uint32_t& offset, uint32_t& length, uint32_t& orientation)
{
    offset = length = 0;
    orientation = 1;
    // Without a Parse call there is no reader, and the defaults are returned.
    if (!m_reader)
        return;
    if (m_epsonNote)
        FindEpsonPreview(offset, length);
    // The Fujifilm preview's offset and length sit big-endian at 84 and 88, so more than 92 bytes
    // are required.
    if (!Found(offset, length) && m_fujifilm && m_dataLength > 92) {
        offset = ReadBigEndianU32(84);
        length = ReadBigEndianU32(88);
    }
    if (!Found(offset, length)) {
        // Olympus tags 136 and 137 of the note's own directory are used only when both are single
        // LONGs.
        const TiffEntry* olympusOffset = Find(List::Note, 136, kMakerNote);
        const TiffEntry* olympusLength = Find(List::Note, 137, kMakerNote);
        auto isLong = [](const TiffEntry* e) { return e && e->Count == 1 && e->Type == 4; };
        if (m_olympusNote && isLong(olympusOffset) && isLong(olympusLength)) {
            offset = olympusOffset->Base + olympusOffset->Value;
            length = olympusLength->Value;
        } else {
            // Else tags 257 and 258 of directory 8224, which the 0x20xx rule lets Olympus notes
            // reach.
            const TiffEntry* previewOffset = Find(List::Note, 257, 8224);
            const TiffEntry* previewLength = Find(List::Note, 258, 8224);
            if (previewOffset && previewLength) {
                offset = previewOffset->Base + previewOffset->Value;
                length = previewLength->Value;
            }
            const TiffEntry* notePreview = Find(List::Note, 256, kMakerNote);
            // A type-7 tag 256 of the note: its Value is used as the offset without adding Base.
            if (!Found(offset, length) && notePreview && notePreview->Type == 7) {
                offset = notePreview->Value;
                length = notePreview->Count;
            }
            if (!Found(offset, length) && !FindJpegStrip(offset, length)) {
                const TiffEntry* jpegOffset = Find(List::Main, kJpegOffset);
                const TiffEntry* jpegLength = Find(List::Main, kJpegLength);
                // Both values are overwritten here, so a missing tag gives 0.
                offset = jpegOffset ? jpegOffset->Base + jpegOffset->Value : 0;
                length = jpegLength ? jpegLength->Value : 0;
                if (!Found(offset, length) && m_nikonNote) {
                    // The preview directory of a Nikon note.
                    jpegOffset = Find(List::Note, kJpegOffset, 17);
                    jpegLength = Find(List::Note, kJpegLength, 17);
                    offset = jpegOffset ? jpegOffset->Base + jpegOffset->Value : 0;
                    length = jpegLength ? jpegLength->Value : 0;
                }
                // Panasonic's tag 46 is the last place tried.
                if (!Found(offset, length))
                    FindPanasonicPreview(offset, length);
            }
        }
    }
    // A half-found pair is cleared so callers see length 0.
    if (!Found(offset, length))
        offset = length = 0;
    // Orientation comes from the first main-list orientation entry, in any directory.
    if (const TiffEntry* rotation = Find(List::Main, kOrientation))
        orientation = rotation->Value;
}
