#include "filesystems/DataReader.h"
#include "formats/detect/JpegFileSize.h"
#include "formats/detect/TiffArrayMemo.h"
#include "formats/images/TiffParser.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kTileOffsets = 324;
constexpr uint16_t kTileByteCounts = 325;
constexpr uint16_t kJpegOffset = 513;
constexpr uint16_t kJpegLength = 514;
constexpr uint16_t kNoteJpeg = 129;
constexpr uint16_t kMakerNote = 37500;

uint32_t ToSize(uint64_t size)
{
    return size > 0xFFFFFFFF ? 0 : static_cast<uint32_t>(size);
}

} // namespace

uint32_t CTiffParser::GetMrwFileSize() const
{
    const bool little = m_reader->IsLittleEndian();
    m_reader->SetLittleEndian(m_reader->ReadU8(3) == 0x49);
    uint64_t rawSize = 0;
    uint64_t block = 8; // after "\0MRM" and its length
    uint64_t result = 0;
    bool ended = false;
    size_t walked = 0;
    for (; walked < kMostMrwBlocks && block < m_dataLength; ++walked) {
        auto isBlock = [&](const char* letters) {
            return m_reader->ReadU8(block) == 0 && m_reader->ReadU8(block + 1) == letters[0] &&
                   m_reader->ReadU8(block + 2) == letters[1] && m_reader->ReadU8(block + 3) == letters[2];
        };
        if (isBlock("PRD")) {
            // Sensor height x width x bits per sample.
            rawSize = uint64_t{m_reader->ReadU16(block + 16)} * m_reader->ReadU16(block + 18) *
                      m_reader->ReadU8(block + 24) / 8;
        } else if (!isBlock("PAD") && !isBlock("RIF") && !isBlock("TTW") && !isBlock("WBG")) {
            result = block + rawSize;
            ended = true;
            break;
        }
        block += uint64_t{m_reader->ReadU32(block + 4)} + 8;
    }
    if (!ended)
        result = walked == kMostMrwBlocks ? 0 : std::min(block + rawSize, m_dataLength);
    m_reader->SetLittleEndian(little);
    return ToSize(result);
}

uint32_t CTiffParser::GetRafFileSize() const
{
    if (m_dataLength <= 123)
        return ToSize(m_dataLength);
    const uint64_t jpegOffset = ReadBigEndianU32(84);
    const uint64_t jpegLength = ReadBigEndianU32(88);
    const uint64_t rawOffset = ReadBigEndianU32(100);
    uint64_t rawLength = ReadBigEndianU32(104);
    // A second raw image of the same length follows when the header announces one.
    if (jpegOffset > 120 && ReadBigEndianU32(120) != 0)
        rawLength *= 2;
    return ToSize(std::min(std::max(jpegOffset + jpegLength, rawOffset + rawLength), m_dataLength));
}

uint64_t CTiffParser::ArrayEnd(const TiffEntry& entry) const
{
    // Values that fit the entry's own 4 bytes are not read from the data (EntryValue).
    const uint64_t bytes = uint64_t{entry.Type == 3 ? 2u : 4u} * entry.Count;
    return entry.Count <= 1 || bytes <= 4 ? 0 : uint64_t{entry.Base} + entry.Value + bytes;
}

uint64_t CTiffParser::GetTiffEnd(CByteSearchMemo* memo, CTiffArrayMemo* arrays)
{
    uint64_t end = 0;
    for (const TiffEntry& entry : m_mainEntries)
        if (entry.Type <= 15 && entry.TotalSize > 4)
            end = std::max(end, entry.Value + entry.TotalSize);

    for (auto [offsetsTag, countsTag] :
         {std::pair{kStripOffsets, kStripByteCounts}, {kTileOffsets, kTileByteCounts}}) {
        const TiffEntry* offsets = Find(List::Main, offsetsTag);
        const TiffEntry* counts = Find(List::Main, countsTag);
        if (!offsets || !counts)
            continue;
        // The arrays are the file's own bytes, as every value an entry keeps outside it (counted
        // above for SHORT and LONG arrays): the file reaches at least their end. Arrays that reach
        // the data's end leave its end undetermined, and walking them would read every file after
        // this one.
        end = std::max({end, ArrayEnd(*offsets), ArrayEnd(*counts)});
        if (end >= m_dataLength)
            return m_dataLength;
        // Arrays that another file's walk read are not this file's own: a header inside them, or
        // one whose arrays lie where another's do, would walk them again. Its end is not known.
        const uint64_t at = m_reader->GetViewStart();
        const auto span = [&](const TiffEntry& entry) {
            const uint64_t arrayEnd = ArrayEnd(entry);
            return arrayEnd == 0 ? CTiffArrayMemo::Span{}
                                 : CTiffArrayMemo::Span{at + entry.Base + entry.Value, at + arrayEnd};
        };
        if (arrays && !arrays->Claim(at, {span(*offsets), span(*counts)}))
            return m_dataLength;
        uint64_t offset = 0, count = 0;
        for (uint32_t i = 0; EntryValue(*offsets, i, offset) && EntryValue(*counts, i, count); ++i)
            if (offset + count <= m_dataLength)
                end = std::max(end, offset + count);
    }
    const TiffEntry* jpegOffset = Find(List::Main, kJpegOffset);
    const TiffEntry* jpegLength = Find(List::Main, kJpegLength);
    if (jpegOffset && jpegLength)
        end = std::max(end, uint64_t{jpegOffset->Base} + jpegOffset->Value + jpegLength->Value);
    // Nothing below can bring the end back into the data.
    if (end >= m_dataLength)
        return m_dataLength;

    // What some makers write after the last block.
    const uint32_t tail = m_reader->ReadU32(end);
    if ((tail >> 8) == 0x200D0A)
        end += 3;
    else if (tail == 0xFFFFFFFF)
        end += 160;
    else if (tail == 0x4F4E4143 && m_reader->ReadU32(end + 4) == 0x504F204E) // "CANON OP"
        end += 111 + uint64_t{m_reader->ReadU32(end + 24)};

    const TiffEntry* noteJpeg = Find(List::Note, kNoteJpeg, kMakerNote);
    if (end < m_dataLength && noteJpeg && noteJpeg->Count == 1 && noteJpeg->Type == 4 &&
        uint64_t{noteJpeg->Value} + noteJpeg->Base < m_dataLength &&
        m_reader->ReadU16(noteJpeg->Value) == 0xFFD8) {
        // The JPEG's own walk, through the memo its walks from other headers share; the reader gets
        // its view and byte order back however the walk ends.
        struct Restore
        {
            CDataReader& reader;
            bool little;
            ~Restore()
            {
                reader.RestoreView();
                reader.SetLittleEndian(little);
            }
        };
        const Restore restore{*m_reader, m_reader->IsLittleEndian()};
        m_reader->SaveView();
        m_reader->SetStart(m_reader->GetViewStart() + noteJpeg->Value);
        end = std::max(end, uint64_t{noteJpeg->Value} + GetJpegFileSize(*m_reader, memo));
    }
    uint32_t epsonOffset = 0, epsonLength = 0;
    if (m_epsonNote && FindEpsonPreview(epsonOffset, epsonLength))
        end = std::max(end, uint64_t{epsonOffset} + epsonLength);
    if (end < m_dataLength && m_reader->ReadU8(end) == 0)
        end += 1;
    return std::min(end, m_dataLength);
}

uint32_t CTiffParser::GetFileSize(CByteSearchMemo* memo, CTiffArrayMemo* arrays)
{
    if (!m_reader)
        return 0;
    if (m_minolta)
        return GetMrwFileSize();
    if (m_fujifilm)
        return GetRafFileSize();
    return ToSize(GetTiffEnd(memo, arrays));
}
