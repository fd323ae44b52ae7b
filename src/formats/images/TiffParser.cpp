/*
 * Walks a TIFF file's directory chain from its header, following SubIFD and EXIF pointers and
 * makers' notes, and keeps every entry in a main or a note list for later lookups by tag. Parse
 * resets all state and must run before Find, GetMake or EntryValue. The reader's byte order is set
 * once per file from the header; helpers that need another order switch it and restore it. A
 * visited set and a sub-directory counter, shared by every recursive call, stop loops and bound
 * the work, while a depth limit caps the recursion.
 */
#include "formats/images/TiffParser.h"

#include "filesystems/DataReader.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr uint16_t kSubIfds = 330;
constexpr uint16_t kExifPointer = 34665;
constexpr uint16_t kMakerNote = 37500;
constexpr uint16_t kMake = 271;
constexpr uint32_t kTypeLong = 4;
constexpr uint32_t kTypeUndefined = 7;
constexpr uint32_t kTypeIfd = 13;
constexpr uint32_t kMostEntries = 100;
constexpr uint32_t kMostSubIfds = 100;
// Chain -> EXIF -> makers' note -> its sub-directories, with room to spare.
constexpr int kDeepestDirectory = 8;

// Bytes per value of a TIFF field type, e.g. type 5 gives 8; unlisted types give 0, which makes an
// entry's TotalSize 0.
uint32_t UnitSizeOf(uint16_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

// Compares byte by byte from position and stops at the first difference.
bool BytesAre(CDataReader& reader, uint64_t position, std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (reader.ReadU8(position + i) != static_cast<uint8_t>(bytes[i]))
            return false;
    return true;
}

} // namespace

uint32_t CTiffParser::ReadBigEndianU32(uint64_t position) const
{
    // The previous byte order is saved and restored, so a big-endian field can be read in a file
    // parsed little-endian without changing later reads.
    const bool little = m_reader->IsLittleEndian();
    m_reader->SetLittleEndian(false);
    const uint32_t value = m_reader->ReadU32(position);
    m_reader->SetLittleEndian(little);
    return value;
}

bool CTiffParser::MarkVisited(uint64_t position, int depth)
{
    // Refused when 1024 directories are already parsed, when a sub-directory would pass the cap of
    // 32, or when the position was seen before (insert reports a duplicate through second being
    // false).
    if (m_visited.size() >= kMostDirectories || (depth > 0 && m_subDirectories >= kMostSubDirectories) ||
        !m_visited.insert(position).second)
        return false;
    // Only depth above 0 counts against the sub-directory cap; chain directories count only
    // against the total.
    if (depth > 0)
        ++m_subDirectories;
    return true;
}

uint64_t CTiffParser::FindMrwTiffHeader()
{
    // Blocks from offset 8 ("\0MRM" and its length fill 0-7), each a zero byte, three letters and a
    // 32-bit size; the TTW block's data is the TIFF header.
    const bool little = m_reader->IsLittleEndian();
    // Block sizes are read little-endian only when byte 3 is 0x49, else big-endian.
    m_reader->SetLittleEndian(m_reader->ReadU8(3) == 0x49);
    uint64_t found = 0;
    uint64_t block = 8;
    // Each block's four-byte name and 32-bit size must lie inside the data.
    for (size_t walked = 0; walked < kMostMrwBlocks && block + 8 <= m_dataLength; ++walked) {
        const uint32_t size = m_reader->ReadU32(block + 4);
        if (BytesAre(*m_reader, block, std::string_view("\0TTW", 4))) {
            // The TTW block's data begins after its 8 header bytes.
            found = block + 8;
            break;
        }
        // Any block other than the three known ones ends the walk, leaving found at 0.
        if (!BytesAre(*m_reader, block, std::string_view("\0PRD", 4)) &&
            !BytesAre(*m_reader, block, std::string_view("\0RIF", 4)) &&
            !BytesAre(*m_reader, block, std::string_view("\0WBG", 4)))
            break;
        // The next block follows this one's 8 header bytes and data: a block at 8 with size 100
        // leads to 116; the sum is taken in 64 bits so a large size cannot wrap.
        block += uint64_t{size} + 8;
    }
    m_reader->SetLittleEndian(little);
    return found;
}

void CTiffParser::Parse(CDataReader& reader)
{
    // Every field is reset so one parser can be used again on another file.
    m_reader = &reader;
    m_dataLength = reader.GetViewLength();
    m_fujifilm = m_minolta = m_nikonNote = m_olympusNote = m_epsonNote = false;
    m_mainEntries.clear();
    m_noteEntries.clear();
    m_visited.clear();
    m_subDirectories = 0;
    // Little-endian is set only for the signature and offset reads; the file's own order is chosen
    // below.
    reader.SetLittleEndian(true);
    m_fujifilm = BytesAre(reader, 0, "FUJIFILM");
    m_minolta = BytesAre(reader, 0, std::string_view("\0MRM", 4));

    uint64_t base = 0;
    if (m_fujifilm)
        base = uint64_t{ReadBigEndianU32(84)} + 12; // the TIFF header inside the JPEG's EXIF segment
    else if (m_minolta)
        base = FindMrwTiffHeader();
    // The file is read little-endian when the 16-bit value at base equals 0x4949, else big-endian.
    reader.SetLittleEndian(reader.ReadU16(base, true) == 0x4949);
    // A base past the data leaves both entry lists empty.
    if (base >= m_dataLength)
        return;

    // The first directory's offset sits at base + 4 and, like every offset here, is relative to
    // base.
    uint64_t directory = reader.ReadU32(base + 4);
    // Each call returns the next chain offset; a revisited or rejected directory returns 0 and
    // ends the chain.
    while (directory != 0 && directory + 18 < m_dataLength)
        directory = ParseDirectory(base, directory, 0, List::Main, 0);
}

uint64_t CTiffParser::ParseDirectory(uint64_t base, uint64_t offset, uint16_t directory, List list, int depth)
{
    const uint64_t position = base + offset;
    // A directory seen before (a chain or sub-directory pointing back) is not parsed again, nor one
    // past the cap.
    if (position >= m_dataLength || depth > kDeepestDirectory || !MarkVisited(position, depth))
        return 0;
    // A count over 100 rejects the directory, which also ends the chain.
    const uint32_t count = m_reader->ReadU16(position);
    if (count > kMostEntries)
        return 0;

    std::vector<uint64_t> subIfds, exifIfds, makersNotes;
    size_t pending = 0; // sub-directory offsets taken from this directory
    const bool bigEndian = !m_reader->IsLittleEndian();
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the 2-byte count: entry 3 starts at position + 38.
        const uint64_t at = position + 2 + 12 * i;
        TiffEntry entry;
        entry.Tag = m_reader->ReadU16(at);
        entry.Directory = directory;
        entry.Type = m_reader->ReadU16(at + 2);
        entry.Count = m_reader->ReadU32(at + 4);
        entry.Value = m_reader->ReadU32(at + 8);
        // A big-endian SHORT sits in the field's first two bytes.
        if (bigEndian && (entry.Type == 3 || entry.Type == 8) && entry.Count <= 2)
            entry.Value = m_reader->ReadU16(at + 8);
        entry.Base = static_cast<uint32_t>(base);
        entry.UnitSize = UnitSizeOf(entry.Type);
        // Taken in 64 bits, since unit 8 times count 0x20000000 reaches 2^32.
        entry.TotalSize = uint64_t{entry.UnitSize} * entry.Count;

        // The two pointer tags are followed only when their type is LONG.
        if ((entry.Tag == kSubIfds || entry.Tag == kExifPointer) && entry.Type == kTypeLong) {
            auto& targets = entry.Tag == kSubIfds ? subIfds : exifIfds;
            // No more offsets than sub-directories may still be parsed.
            const uint64_t room =
                kMostSubDirectories - std::min(kMostSubDirectories, m_subDirectories + pending);
            // A single offset is held in the Value field itself.
            if (entry.Count == 1 && room > 0) {
                targets.push_back(entry.Value);
                ++pending;
            } else {
                // Otherwise Value points to Count 32-bit offsets, of which at most the smallest of
                // Count, 100 and room are read, stopping at the end of the data.
                for (uint32_t k = 0; k < std::min<uint64_t>({entry.Count, kMostSubIfds, room});
                     ++k, ++pending) {
                    const uint64_t valueAt = base + entry.Value + 4 * k;
                    if (valueAt + 4 > m_dataLength)
                        break;
                    targets.push_back(m_reader->ReadU32(valueAt));
                }
            }
        } else if (entry.Tag == kMakerNote && entry.Type == kTypeUndefined) {
            makersNotes.push_back(entry.Value);
        }
        (list == List::Main ? m_mainEntries : m_noteEntries).push_back(entry);
    }
    // The next-directory offset follows the last entry.
    const uint64_t next = m_reader->ReadU32(position + 2 + 12 * count);

    // Sub-directories are parsed only after this directory's entries are stored, so those entries
    // come first in the lists; SubIFD entries go to the main list with directory 0, EXIF entries
    // to the note list marked 34665.
    for (uint64_t sub : subIfds)
        ParseDirectory(base, sub, 0, List::Main, depth + 1);
    for (uint64_t exif : exifIfds)
        ParseDirectory(base, exif, kExifPointer, List::Note, depth + 1);
    for (uint64_t note : makersNotes)
        ParseMakersNote(base, note, depth + 1);
    // Parse follows this to the next chain directory; the recursive calls above ignore it.
    return next;
}

void CTiffParser::ParseMakersNote(uint64_t base, uint64_t offset, int depth)
{
    const uint64_t note = base + offset;
    // Ten bytes are needed for the prefix checks and the Nikon inner header; a note is also
    // skipped once the sub-directory cap is reached.
    if (note + 10 > m_dataLength || depth > kDeepestDirectory || m_subDirectories >= kMostSubDirectories)
        return;
    struct Layout
    {
        std::string_view prefix;
        uint64_t entriesAfter;
    };
    // Checked in this order: "OLYMPUS" before "OLYMP".
    static constexpr std::array<Layout, 9> kLayouts = {{{"OLYMPUS", 12},
                                                        {"FUJIFILM", 12},
                                                        {"SONY", 12},
                                                        {"Panasonic", 12},
                                                        {"OLYMP", 8},
                                                        {"LEICA", 8},
                                                        {"Ricoh", 8},
                                                        {"EPSON", 8},
                                                        {"AOC", 6}}};
    if (BytesAre(*m_reader, note, "Nikon")) {
        // The note carries its own TIFF header at 10; its offsets count from there.
        m_nikonNote = true;
        const uint64_t noteBase = note + 10;
        // The entries' offset is read 4 bytes into the inner header and counted from noteBase.
        ParseNoteEntries(noteBase, noteBase + m_reader->ReadU32(note + 14), true, false, depth);
        return;
    }
    for (const Layout& layout : kLayouts) {
        if (!BytesAre(*m_reader, note, layout.prefix))
            continue;
        // Both Olympus prefixes mark the note so that its 0x20xx tags are followed as
        // sub-directories.
        const bool olympus = layout.prefix.substr(0, 5) == "OLYMP";
        m_olympusNote |= olympus;
        m_epsonNote |= layout.prefix == "EPSON";
        // Only the "OLYMPUS" note counts its offsets from its own start.
        ParseNoteEntries(layout.prefix == "OLYMPUS" ? note : base, note + layout.entriesAfter, false, olympus,
                         depth);
        return;
    }
    // A note with no known prefix is read as a plain entry list at its start, offsets counted from
    // the file's base.
    ParseNoteEntries(base, note, false, false, depth);
}

void CTiffParser::ParseNoteEntries(uint64_t base, uint64_t entriesAt, bool nikon, bool olympus, int depth)
{
    // Rejected when the count is over 100, when the entries would run past the data, or when these
    // entries were parsed before.
    const uint32_t count = m_reader->ReadU16(entriesAt);
    if (count > kMostEntries || entriesAt + 2 + 12 * uint64_t{count} > m_dataLength ||
        !MarkVisited(entriesAt, depth))
        return;
    std::vector<std::pair<uint16_t, uint64_t>> subDirectories;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = entriesAt + 2 + 12 * i;
        TiffEntry entry;
        entry.Tag = m_reader->ReadU16(at);
        entry.Directory = kMakerNote;
        entry.Type = m_reader->ReadU16(at + 2);
        entry.Count = m_reader->ReadU32(at + 4);
        entry.Value = m_reader->ReadU32(at + 8);
        if (!m_reader->IsLittleEndian() && (entry.Type == 3 || entry.Type == 8) && entry.Count <= 2)
            entry.Value = m_reader->ReadU16(at + 8);
        entry.Base = static_cast<uint32_t>(base);
        entry.UnitSize = UnitSizeOf(entry.Type);
        entry.TotalSize = uint64_t{entry.UnitSize} * entry.Count;
        // Nikon's tag 17, any entry of type 13 and Olympus tags 0x2000 to 0x20FF are read as
        // sub-directory offsets; each tag becomes the Directory of its sub-directory's entries.
        if ((nikon && entry.Tag == 17) || entry.Type == kTypeIfd ||
            (olympus && (entry.Tag & 0xFF00) == 0x2000))
            subDirectories.emplace_back(entry.Tag, entry.Value);
        m_noteEntries.push_back(entry);
    }
    // Sub-directories go to the note list, with offsets relative to this note's base.
    for (const auto& [tag, offset] : subDirectories)
        ParseDirectory(base, offset, tag, List::Note, depth + 1);
}

std::string CTiffParser::GetMake() const
{
    const TiffEntry* make = Find(List::Main, kMake);
    if (!make)
        return {};
    // The text is read from Base + Value up to a zero byte, the end of the data or 1024 bytes,
    // whichever comes first.
    const uint64_t start = uint64_t{make->Base} + make->Value;
    std::string text;
    for (uint64_t p = start; p < m_dataLength && p < start + 1024; ++p) {
        const uint8_t c = m_reader->ReadU8(p);
        if (c == 0)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

const TiffEntry* CTiffParser::Find(List list, uint16_t tag, int directory) const
{
    // The first match in list order wins; a directory of -1 matches every directory.
    for (const TiffEntry& entry : list == List::Main ? m_mainEntries : m_noteEntries)
        if (entry.Tag == tag && (directory < 0 || entry.Directory == directory))
            return &entry;
    return nullptr;
}

bool CTiffParser::EntryValue(const TiffEntry& entry, uint32_t index, uint64_t& value) const
{
    // With Count 1 the value is the field itself, and only index 0 succeeds.
    if (entry.Count == 1) {
        value = entry.Value;
        return index == 0;
    }
    // SHORT arrays are read as 16-bit units, every other type as 32-bit: index 2 of a SHORT array
    // at Value 100 and Base 0 reads at 104.
    const uint32_t unit = entry.Type == 3 ? 2 : 4;
    const uint64_t at = uint64_t{entry.Base} + entry.Value + uint64_t{unit} * index;
    // An index past Count, or a value running past the data, fails.
    if (index >= entry.Count || at + unit > m_dataLength)
        return false;
    value = unit == 2 ? m_reader->ReadU16(at) : m_reader->ReadU32(at);
    return true;
}

uint32_t GetRawFileSize(CDataReader& reader, CByteSearchMemo* memo, CTiffArrayMemo* arrays)
{
    CTiffParser parser;
    parser.Parse(reader);
    return parser.GetFileSize(memo, arrays);
}
