#include "formats/images/X3fParser.h"

#include "filesystems/DataReader.h"

#include <algorithm>

namespace {

constexpr uint32_t kFovb = 0x62564F46; // "FOVb"
constexpr uint32_t kSecd = 0x64434553; // "SECd"
constexpr uint32_t kSeci = 0x69434553; // "SECi"
constexpr uint32_t kIma2 = 0x32414D49; // "IMA2"
constexpr uint32_t kJpegFormat = 18;
constexpr uint32_t kSearchWindow = 102400;
constexpr uint32_t kFirstWindow = 4096;
// Files are written in whole sectors, so the header of a file that follows begins on a boundary.
constexpr uint64_t kSectorBytes = 512;

// Versions are major << 16 | minor; cameras wrote majors 1 to 4.
bool IsKnownVersion(uint32_t version)
{
    const uint32_t major = version >> 16;
    return major >= 1 && major <= 15;
}

} // namespace

bool CX3fParser::BeginsFile(uint64_t position) const
{
    return m_reader->ReadU32(position) == kFovb && IsKnownVersion(m_reader->ReadU32(position + 4));
}

uint64_t CX3fParser::FindDirectory(uint64_t from) const
{
    // The directory sits at the file's end. The search ends where another X3F file begins: its
    // directory is not this file's, and searching on would read every following file again.
    // Windows grow from a few sectors, as most searches end at the next file.
    std::vector<uint8_t> window(kSearchWindow);
    uint32_t wanted = kFirstWindow;
    for (uint64_t start = from; start < m_dataLength; wanted = std::min(2 * wanted, kSearchWindow)) {
        // A window source may hand over less than asked; whole 4-byte steps keep the grid.
        const uint32_t got = m_reader->Read(start, window.data(), wanted) & ~3u;
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got; i += 4) {
            if (window[i] == 'S' && window[i + 1] == 'E' && window[i + 2] == 'C' && window[i + 3] == 'd')
                return start + i;
            if ((start + i) % kSectorBytes == 0 && window[i] == 'F' && window[i + 1] == 'O' &&
                window[i + 2] == 'V' && window[i + 3] == 'b' && BeginsFile(start + i))
                return 0;
        }
        start += got;
    }
    return 0;
}

void CX3fParser::Locate(CDataReader& reader)
{
    m_reader = &reader;
    m_dataLength = reader.GetViewLength();
    m_entries.clear();
    m_directoryOffset = 0;
    m_version = 0;
    reader.SetLittleEndian(true);
    if (reader.ReadU32(0) != kFovb)
        return;
    m_version = reader.ReadU32(4);
    // A header of no version a camera wrote is not searched from.
    if (IsKnownVersion(m_version))
        m_directoryOffset = FindDirectory(m_version > 0x20000 ? 232 : 40);
}

void CX3fParser::Parse(CDataReader& reader)
{
    Locate(reader);
    if (m_directoryOffset == 0)
        return;
    const uint32_t count = reader.ReadU32(m_directoryOffset + 8);
    // Only the entries the data can hold, and no more than a real directory lists.
    const uint64_t room =
        m_dataLength > m_directoryOffset + 12 ? (m_dataLength - m_directoryOffset - 12) / 12 : 0;
    for (uint64_t i = 0; i < std::min<uint64_t>({count, room, kMostEntries}); ++i) {
        const uint64_t at = m_directoryOffset + 12 + 12 * i;
        m_entries.push_back({reader.ReadU32(at), reader.ReadU32(at + 4), reader.ReadU32(at + 8)});
    }
}

void CX3fParser::GetPreview(uint32_t& offset, uint32_t& length) const
{
    offset = length = 0;
    for (const X3fEntry& entry : m_entries) {
        if (uint64_t{entry.Offset} + entry.Length > m_dataLength)
            break;
        if (entry.Type != kIma2 || entry.Length < 28 || m_reader->ReadU32(entry.Offset) != kSeci ||
            m_reader->ReadU32(uint64_t{entry.Offset} + 12) != kJpegFormat)
            continue;
        const uint64_t data = uint64_t{entry.Offset} + 28;
        if (m_reader->ReadU8(data) == 0xFF && m_reader->ReadU8(data + 1) == 0xD8 &&
            m_reader->ReadU8(data + 2) == 0xFF) {
            offset = static_cast<uint32_t>(data);
            length = entry.Length - 28;
            return;
        }
    }
}

uint32_t CX3fParser::GetDirectoryEnd() const
{
    if (m_directoryOffset == 0 || m_directoryOffset >= m_dataLength ||
        m_reader->ReadU32(m_directoryOffset) != kSecd)
        return 0;
    const uint64_t end = m_directoryOffset + 16 + 12 * uint64_t{m_reader->ReadU32(m_directoryOffset + 8)};
    return end > 0xFFFFFFFF ? 0 : static_cast<uint32_t>(end);
}

uint32_t GetX3fFileSize(CDataReader& reader)
{
    CX3fParser parser;
    parser.Locate(reader);
    return parser.GetDirectoryEnd();
}
