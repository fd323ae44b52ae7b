/*
 * Collects every entry of a CIFF heap and of the heaps nested in it into one flat list, then
 * searches that list. Parse reads the root heap, which runs from byte 26 to the end of the view,
 * then each sub-heap named by an entry, including sub-heaps named by entries added during that
 * walk. FindEntry and GetPreview only search the list, so they need Parse first.
 */
#include "formats/images/CrwParser.h"

#include "filesystems/DataReader.h"

#include <algorithm>

namespace {

constexpr uint64_t kRootHeap = 26;
constexpr uint32_t kMostEntries = 20;
constexpr uint16_t kSubHeap = 0x300A;
constexpr uint16_t kJpegPreview = 0x2007;
constexpr uint16_t kImageInfo = 0x1810;
// Sub-heaps walked at most: real files nest a handful; a damaged heap may name thousands.
constexpr size_t kMostSubHeaps = 4096;

} // namespace

void CCrwParser::ReadHeap(uint64_t start, uint64_t end)
{
    // A heap's last four bytes give its directory's offset from the heap's start; a heap too short
    // for them, or ending past the view, adds nothing.
    if (end < 4 || end > m_dataLength || start >= end)
        return;
    const uint64_t directory = start + m_reader->ReadU32(end - 4);
    const uint32_t count = m_reader->ReadU16(directory);
    // A directory naming more entries than this adds none of them, not even the first 20.
    if (count > kMostEntries)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        // Each entry is 10 bytes after the 2-byte count: tag word, then size, then offset.
        const uint64_t at = directory + 2 + 10 * uint64_t{i};
        if (at + 10 > m_dataLength)
            break;
        const uint16_t word = m_reader->ReadU16(at);
        CiffEntry entry;
        entry.Tag = word & 0x3FFF;
        entry.Location = static_cast<uint8_t>(word >> 14);
        entry.DataType = static_cast<uint8_t>((word >> 11) & 7);
        entry.Base = static_cast<uint32_t>(start);
        entry.Size = m_reader->ReadU32(at + 2);
        entry.Offset = m_reader->ReadU32(at + 6);
        m_entries.push_back(entry);
    }
}

void CCrwParser::Parse(CDataReader& reader)
{
    m_reader = &reader;
    m_dataLength = reader.GetViewLength();
    m_entries.clear();
    reader.SetLittleEndian(reader.ReadU16(0, true) == 0x4949);
    ReadHeap(kRootHeap, m_dataLength);

    // Sub-heaps as a work list (entries they add are visited in turn), each walked once.
    std::vector<uint64_t> walked;
    for (size_t i = 0; i < m_entries.size() && walked.size() < kMostSubHeaps; ++i) {
        // Taken as a copy, because ReadHeap appends to m_entries and may move what a reference
        // would point at.
        const CiffEntry entry = m_entries[i];
        if (entry.Tag != kSubHeap)
            continue;
        const uint64_t start = uint64_t{entry.Base} + entry.Offset;
        // A heap named twice, or by one of its own entries, is walked only once, so a loop of
        // sub-heaps cannot grow the list without end.
        if (std::find(walked.begin(), walked.end(), start) != walked.end())
            continue;
        walked.push_back(start);
        ReadHeap(start, start + entry.Size);
    }
}

const CiffEntry* CCrwParser::FindEntry(uint16_t tag) const
{
    for (const CiffEntry& entry : m_entries)
        if (entry.Tag == tag)
            return &entry;
    return nullptr;
}

void CCrwParser::GetPreview(uint32_t& offset, uint32_t& length, uint32_t& orientation) const
{
    offset = length = 0;
    orientation = 1;
    for (const CiffEntry& entry : m_entries) {
        if (entry.Tag == kJpegPreview && entry.Location == 0) {
            offset = entry.Base + entry.Offset;
            length = entry.Size;
            break;
        }
    }
    for (const CiffEntry& entry : m_entries) {
        if (entry.Tag != kImageInfo || entry.Location != 0)
            continue;
        // The rotation sits 12 bytes into the image-info data; only the first such entry held in a
        // heap is read, even when its rotation lies past the view.
        const uint64_t rotationAt = uint64_t{entry.Base} + entry.Offset + 12;
        if (rotationAt < m_dataLength) {
            const uint32_t rotation = m_reader->ReadU32(rotationAt);
            switch (rotation) {
            case 90:
                orientation = 6;
                break;
            case 270:
                orientation = 8;
                break;
            case 180:
                orientation = 3;
                break;
            case 0:
                orientation = 1;
                break;
            default:
                orientation = rotation;
                break;
            }
        }
        break;
    }
}
