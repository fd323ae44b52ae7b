#include "formats/archives/ZipFile.h"

#include <algorithm>
#include <array>
#include <optional>

#include "filesystems/DataReader.h"
#include "formats/archives/ZipNamesMemo.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/Signature.h"
#include "formats/detect/WalkMemo.h"

namespace {

constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndOfCentralDirectory = 0x06054B50;
constexpr uint32_t kDigitalSignature = 0x05054B50;
constexpr uint32_t kZip64End = 0x06064B50;
constexpr uint32_t kZip64Locator = 0x07064B50;
constexpr uint32_t kDataDescriptor = 0x08074B50;
constexpr uint16_t kDataDescriptorFlag = 0x0008;
constexpr uint32_t kDataDescriptorSize = 12; // CRC and both sizes, taken to carry no signature
constexpr uint32_t kLocalFixedBytes = 30;
constexpr uint16_t kLengthUnusable = 0x8000; // a length with bit 15 set is neither read nor skipped

// count bytes at position, past the data as 0xCC.
std::string ReadText(CDataReader& reader, uint64_t position, uint16_t count)
{
    std::string bytes(count, static_cast<char>(CDataReader::kFiller));
    ReadFully(reader, position, reinterpret_cast<uint8_t*>(bytes.data()), count);
    return bytes;
}

bool Usable(uint16_t length)
{
    return length != 0 && !(length & kLengthUnusable);
}

// Reads the name and extra field (and skips the comment) from position p; returns the position
// after them.
uint64_t ReadVariableFields(CDataReader& reader, uint64_t p, ZipEntry& entry)
{
    if (Usable(entry.NameLength)) {
        entry.Name = ReadText(reader, p, std::min(entry.NameLength, CZipFile::kMostNameBytes));
        entry.LastNameByte = static_cast<char>(reader.ReadU8(p + entry.NameLength - 1));
        p += entry.NameLength;
    }
    if (Usable(entry.ExtraLength)) {
        std::string extra = ReadText(reader, p, entry.ExtraLength);
        entry.Extra = extra.substr(0, extra.find('\0'));
        p += entry.ExtraLength;
    }
    if (Usable(entry.CommentLength))
        p += entry.CommentLength;
    return p;
}

void ReadLocalFixedFields(uint64_t offset, CDataReader& reader, ZipEntry& entry)
{
    entry = ZipEntry{};
    entry.Signature = reader.ReadU32(offset);
    entry.Version = reader.ReadU16(offset + 4);
    entry.Flags = reader.ReadU16(offset + 6);
    entry.Method = reader.ReadU16(offset + 8);
    entry.ModTime = reader.ReadU16(offset + 10);
    entry.ModDate = reader.ReadU16(offset + 12);
    entry.Crc32 = reader.ReadU32(offset + 14);
    entry.CompressedSize = reader.ReadU32(offset + 18);
    entry.UncompressedSize = reader.ReadU32(offset + 22);
    entry.NameLength = reader.ReadU16(offset + 26);
    entry.ExtraLength = reader.ReadU16(offset + 28);
}

uint64_t LocalHeaderLength(const ZipEntry& entry)
{
    return kLocalFixedBytes + (Usable(entry.NameLength) ? entry.NameLength : 0) +
           (Usable(entry.ExtraLength) ? entry.ExtraLength : 0);
}

uint32_t Saturated32(uint64_t value)
{
    return value > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(value);
}

// Where the members whose sizes follow their data end. The descriptor after data that begins at d
// is known by the compressed size it holds, which must be the data's length: either signed
// (50 4B 07 08, CRC, 32-bit or 64-bit sizes) or unsigned (CRC and sizes, then the next member's local
// header or the central directory).
class CDescriptorFinder
{
public:
    explicit CDescriptorFinder(CDataReader& reader) : m_reader(reader) {}

    struct Found
    {
        uint64_t End = 0;
        uint32_t Crc32 = 0;
        uint64_t CompressedSize = 0;
        uint64_t UncompressedSize = 0;
    };

    // The descriptor of the data from d on, searched before end; nothing when none is there.
    std::optional<Found> Find(uint64_t d, uint64_t end)
    {
        if (!m_search)
            m_search.emplace(m_reader);
        for (uint64_t from = d; from < end;) {
            const uint64_t at = m_search->Find(from, end, {"PK"});
            if (at == CByteSearch::NotFound)
                return std::nullopt;
            if (const auto found = At(d, at))
                return found;
            from = at + 1;
        }
        return std::nullopt;
    }

private:
    std::optional<Found> At(uint64_t d, uint64_t at)
    {
        const uint64_t length = at - d;
        switch (m_reader.ReadU32(at)) {
        case kDataDescriptor:
            if (m_reader.ReadU32(at + 8) == length)
                return Found{at + 16, m_reader.ReadU32(at + 4), length, m_reader.ReadU32(at + 12)};
            if (m_reader.ReadU64(at + 8) == length)
                return Found{at + 24, m_reader.ReadU32(at + 4), length, m_reader.ReadU64(at + 16)};
            return std::nullopt;
        case kLocalHeader:
        case kCentralHeader:
            if (length >= 12 && m_reader.ReadU32(at - 8) == length - 12)
                return Found{at, m_reader.ReadU32(at - 12), length - 12, m_reader.ReadU32(at - 4)};
            if (length >= 20 && m_reader.ReadU64(at - 16) == length - 20)
                return Found{at, m_reader.ReadU32(at - 20), length - 20, m_reader.ReadU64(at - 8)};
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    CDataReader& m_reader;
    std::optional<CByteSearch> m_search;
};

// One step along the local headers: where the member at position ends, and the end of the bytes the
// step read to know it. Unknown when a member whose sizes follow its data has no descriptor before
// the view's end.
struct LocalStep
{
    bool Known = true;
    uint64_t Next = 0;
    uint64_t Reach = 0;
};

LocalStep StepOverMember(uint64_t position, uint64_t headerLength, ZipEntry& entry, CDataReader& reader,
                         CDescriptorFinder& descriptors)
{
    const uint64_t data = position + headerLength;
    const uint64_t dataEnd = data + entry.CompressedSize;
    if (!(entry.Flags & kDataDescriptorFlag))
        return {true, dataEnd, data};
    if (entry.CompressedSize != 0) {
        // Sizes written ahead all the same: the descriptor may carry its signature.
        if (reader.ReadU32(dataEnd) == kDataDescriptor && reader.ReadU32(dataEnd + 8) == entry.CompressedSize)
            return {true, dataEnd + 16, dataEnd + 16};
        return {true, dataEnd + kDataDescriptorSize, dataEnd + 4};
    }
    const uint64_t viewLength = reader.GetViewLength();
    const auto found = descriptors.Find(data, viewLength);
    if (!found)
        return {false, viewLength, viewLength + 1};
    entry.Crc32 = found->Crc32;
    entry.CompressedSize = Saturated32(found->CompressedSize);
    entry.UncompressedSize = Saturated32(found->UncompressedSize);
    return {true, found->End, found->End};
}

} // namespace

uint8_t ZipNameMarkOf(std::string_view name)
{
    if (name.find("[Content_Types].xml") != std::string_view::npos)
        return ContentTypesName;
    if (name.find("xl/_rels") != std::string_view::npos)
        return WorkbookRelsName;
    if (name.find("word/_rels") != std::string_view::npos)
        return DocumentRelsName;
    if (name.find("ppt/_rels") != std::string_view::npos)
        return PresentationRelsName;
    return 0;
}

const ZipEntry* CZipFile::GetEntry(int index) const
{
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    return &m_entries[static_cast<size_t>(index)];
}

int CZipFile::Open(CDataReader& reader)
{
    reader.SetLittleEndian(true);
    if (reader.ReadU32(0) != kLocalHeader)
        return 2;
    ReadLocalHeaders(reader);
    return 0;
}

uint32_t CZipFile::ReadLocalHeader(uint64_t offset, CDataReader& reader, ZipEntry& entry)
{
    ReadLocalFixedFields(offset, reader, entry);
    return static_cast<uint32_t>(ReadVariableFields(reader, offset + kLocalFixedBytes, entry) - offset);
}

uint32_t CZipFile::ReadCentralHeader(uint64_t offset, CDataReader& reader, ZipEntry& entry)
{
    entry = ZipEntry{};
    entry.Signature = reader.ReadU32(offset);
    entry.Version = reader.ReadU16(offset + 6);
    entry.Flags = reader.ReadU16(offset + 8);
    entry.Method = reader.ReadU16(offset + 10);
    entry.ModTime = reader.ReadU16(offset + 12);
    entry.ModDate = reader.ReadU16(offset + 14);
    entry.Crc32 = reader.ReadU32(offset + 16);
    entry.CompressedSize = reader.ReadU32(offset + 20);
    entry.UncompressedSize = reader.ReadU32(offset + 24);
    entry.NameLength = reader.ReadU16(offset + 28);
    entry.ExtraLength = reader.ReadU16(offset + 30);
    entry.CommentLength = reader.ReadU16(offset + 32);
    return static_cast<uint32_t>(ReadVariableFields(reader, offset + 46, entry) - offset);
}

void CZipFile::ReadLocalHeaders(CDataReader& reader)
{
    const uint64_t length = reader.GetViewLength();
    CDescriptorFinder descriptors(reader);
    uint64_t position = 0;
    while (position < length && reader.ReadU32(position) == kLocalHeader) {
        ZipEntry entry;
        const uint32_t headerLength = ReadLocalHeader(position, reader, entry);
        const LocalStep step = StepOverMember(position, headerLength, entry, reader, descriptors);
        m_entries.push_back(std::move(entry));
        if (!step.Known)
            break;
        position = step.Next;
    }
}

uint8_t CZipFile::GetNameMarks(CDataReader& reader, CZipNamesMemo* memo)
{
    reader.SetLittleEndian(true);
    const uint64_t length = reader.GetViewLength();
    const uint64_t base = reader.GetViewStart();
    CDescriptorFinder descriptors(reader);
    std::string name;

    // The first header the walk reaches in each 4 KiB, with the count of steps before it; each mark
    // with the count of steps before the last member that gave it (or the place that told it).
    constexpr uint64_t Granule = 4096;
    struct Visited
    {
        uint64_t Position;
        uint64_t Steps;
    };
    std::vector<Visited> visited;
    std::array<uint64_t, 4> markedAt{};
    uint8_t marks = 0;
    uint8_t ownMarks = 0; // of a member whose step could not be told, in this walk's result only
    uint64_t steps = 0;
    uint64_t reach = 0;
    uint64_t lastGranule = ~0ull;
    const auto mark = [&](uint8_t bits) {
        for (size_t bit = 0; bit < markedAt.size(); ++bit)
            if (bits & (1u << bit))
                markedAt[bit] = steps + 1;
        marks |= bits;
    };

    bool final = true;
    uint64_t position = 0;
    for (;;) {
        if (position >= length) {
            final = false;
            break;
        }
        if (memo != nullptr && (base + position) / Granule != lastGranule) {
            lastGranule = (base + position) / Granule;
            if (const auto known = memo->Find(base + position, base + length)) {
                if (known->Final) {
                    mark(known->Marks);
                    reach = std::max(reach, known->Reach);
                    break;
                }
                if (known->Next > base + position) {
                    // Goes on where that walk stopped; the place learns where this one stops, so that
                    // later walks do not hop from stop to stop.
                    visited.push_back({base + position, steps});
                    mark(known->Marks);
                    reach = std::max(reach, known->Reach);
                    ++steps;
                    position = known->Next - base;
                    lastGranule = ~0ull;
                    continue;
                }
            }
            visited.push_back({base + position, steps});
        }
        if (reader.ReadU32(position) != kLocalHeader) {
            reach = std::max(reach, base + position + 4);
            final = position + 4 <= length;
            break;
        }
        ZipEntry entry;
        ReadLocalFixedFields(position, reader, entry);
        const uint64_t headerLength = LocalHeaderLength(entry);
        if (Usable(entry.NameLength)) {
            name.resize(entry.NameLength);
            ReadFully(reader, position + kLocalFixedBytes, reinterpret_cast<uint8_t*>(name.data()),
                      entry.NameLength);
        } else {
            name.clear();
        }
        const uint8_t own = ZipNameMarkOf(name);
        const LocalStep step = StepOverMember(position, headerLength, entry, reader, descriptors);
        if (!step.Known || step.Reach > length || position + headerLength > length) {
            ownMarks = own;
            final = false;
            break;
        }
        mark(own);
        ++steps;
        reach = std::max({reach, base + step.Reach, base + position + headerLength});
        if (step.Next <= position)
            break;
        position = step.Next;
    }

    if (memo != nullptr) {
        memo->CountSteps(steps);
        for (const Visited& place : visited) {
            // A place where the walk stopped teaches nothing.
            if (!final && place.Position >= base + position)
                continue;
            CZipNamesMemo::Outcome outcome;
            outcome.Final = final;
            outcome.Next = base + position;
            outcome.Reach = reach;
            for (size_t bit = 0; bit < markedAt.size(); ++bit)
                if (markedAt[bit] > place.Steps)
                    outcome.Marks |= static_cast<uint8_t>(1u << bit);
            memo->Keep(place.Position, outcome);
        }
    }
    return marks | ownMarks;
}

uint32_t CZipFile::GetArchiveSize(CDataReader& reader, CWalkMemo* memo)
{
    reader.SetLittleEndian(true);
    const uint64_t length = reader.GetViewLength();
    // Each step depends on the bytes at its record alone (the fixed part of its header, and the data
    // up to its descriptor for a member whose sizes follow its data), and is remembered in the memo
    // where they lie inside the view.
    CMemoWalk walk(memo, reader.GetViewStart(), length);
    CDescriptorFinder descriptors(reader);
    uint64_t position = 0;
    for (;;) {
        if (const auto end = walk.Arrive(position))
            return Fit32(*end);
        uint64_t next = position;
        uint64_t fixedEnd = position + 4;
        ZipEntry entry;
        switch (reader.ReadU32(position)) {
        case kLocalHeader: {
            const uint32_t headerLength = ReadLocalHeader(position, reader, entry);
            const LocalStep step = StepOverMember(position, headerLength, entry, reader, descriptors);
            if (!step.Known) {
                // The member runs past the view: a longer view may find its end.
                walk.Break();
                return Fit32(length);
            }
            next = step.Next;
            fixedEnd = std::max(position + kLocalFixedBytes, step.Reach);
            break;
        }
        case kCentralHeader:
            next = position + ReadCentralHeader(position, reader, entry);
            fixedEnd = position + 46;
            break;
        case kEndOfCentralDirectory:
            next = position + 22 + reader.ReadU16(position + 20);
            fixedEnd = position + 22;
            break;
        case kDigitalSignature:
            next = position + 6 + reader.ReadU16(position + 4);
            fixedEnd = position + 6;
            break;
        case kZip64End: {
            // The record size is 64-bit: a huge one would wrap back to an earlier record.
            const uint64_t recordSize = reader.ReadU64(position + 4);
            next = recordSize > ~uint64_t{0} - 12 - position ? position : position + 12 + recordSize;
            fixedEnd = position + 12;
            break;
        }
        case kZip64Locator:
            next = position + 20;
            break;
        default:
            break;
        }
        walk.Reads(fixedEnd);
        if (next <= position) {
            walk.Finish(position);
            return Fit32(position);
        }
        position = next;
    }
}
