#include "filesystems/FatFolderReader.h"

#include <array>

#include "disk/LogicalDisk.h"
#include "platform/TextEncoding.h"

namespace {

constexpr uint64_t kEntrySize = 32;
constexpr uint32_t kLongNameAttributes = 0x0F;
constexpr uint32_t kVolumeLabel = 0x08;
constexpr uint32_t kFolder = 0x10;
constexpr uint8_t kDeletedMark = 0xE5;
constexpr uint8_t kLastLongPart = 0x40;
constexpr size_t kMaxLongNameUnits = 255;
constexpr unsigned kLongNameOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The 8-byte name field of an entry.
std::array<uint8_t, 8> NameField(CDataReader& reader, uint64_t entry)
{
    std::array<uint8_t, 8> name{};
    for (unsigned i = 0; i < name.size(); ++i)
        name[i] = reader.ReadU8(entry + i);
    return name;
}

bool IsDotName(const std::array<uint8_t, 8>& name, unsigned dots)
{
    for (unsigned i = 0; i < name.size(); ++i)
        if (name[i] != (i < dots ? '.' : ' '))
            return false;
    return true;
}

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five bytes it leaves undefined keep
// their value.
wchar_t AnsiToWideChar(uint8_t byte)
{
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? static_cast<wchar_t>(high[byte - 0x80]) : static_cast<wchar_t>(byte);
}

std::wstring ShortName(CDataReader& reader, uint64_t entry, bool deleted)
{
    std::string base, extension;
    for (unsigned i = 0; i < 8; ++i)
        base += static_cast<char>(reader.ReadU8(entry + i));
    for (unsigned i = 8; i < 11; ++i)
        extension += static_cast<char>(reader.ReadU8(entry + i));
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    const std::string text = extension.empty() ? base : base + "." + extension;
    std::wstring name;
    for (char c : text)
        name += AnsiToWideChar(static_cast<uint8_t>(c));
    if (deleted && !name.empty())
        name[0] = L'_';
    return name;
}

} // namespace

CFatFolderReader::CFatFolderReader(const uint8_t* bytes, uint32_t count, uint32_t folderFirstCluster,
                                   CLogicalDisk* disk, bool fat32)
    : m_fat32(fat32), m_disk(disk), m_firstCluster(folderFirstCluster)
{
    if (bytes != nullptr)
        m_reader.OpenMemory(bytes, count);
}

CFatFolderReader::~CFatFolderReader()
{
    m_reader.Close();
}

int CFatFolderReader::ReadEntries(std::vector<FatDirEntry>& entries)
{
    if (m_reader.IsViewEmpty() || m_disk == nullptr)
        return -1;
    uint64_t entry = 0;
    if (m_firstCluster != m_disk->RootLocation) {
        if (!IsDotName(NameField(m_reader, 0), 1) || !IsDotName(NameField(m_reader, kEntrySize), 2))
            return 0;
        entry = 2 * kEntrySize;
    }
    // UTF-16 code units of the long name met so far, in name order.
    std::vector<uint8_t> pendingName;
    const uint64_t length = m_reader.GetViewLength();
    for (; entry + kEntrySize <= length; entry += kEntrySize) {
        const uint8_t first = m_reader.ReadU8(entry);
        const auto name = NameField(m_reader, entry);
        if (first == 0 || IsDotName(name, 1) || IsDotName(name, 2))
            break;
        const uint32_t attributes = m_reader.ReadU8(entry + 11);
        if (attributes == kLongNameAttributes) {
            // Parts are stored last part first; a name longer than any file system allows is cut.
            if (pendingName.size() / 2 >= kMaxLongNameUnits)
                continue;
            std::vector<uint8_t> part;
            for (unsigned offset : kLongNameOffsets) {
                uint16_t unit = m_reader.ReadU16(entry + offset, true);
                if ((first & kLastLongPart) != 0 && unit == 0xFFFF)
                    unit = 0;
                part.push_back(static_cast<uint8_t>(unit));
                part.push_back(static_cast<uint8_t>(unit >> 8));
            }
            pendingName.insert(pendingName.begin(), part.begin(), part.end());
            continue;
        }
        if ((attributes & kVolumeLabel) != 0) {
            pendingName.clear();
            continue;
        }
        if (first < 0x20 || m_reader.ReadU8(entry + 4) < 0x20)
            break;
        const bool deleted = first == kDeletedMark;
        const uint32_t low = m_reader.ReadU16(entry + 26, true);
        const uint32_t firstCluster =
            m_fat32 ? (uint32_t(m_reader.ReadU16(entry + 20, true)) << 16) | low : low;
        const uint32_t size = m_reader.ReadU32(entry + 28, true);
        if (firstCluster > m_disk->ClusterCount || ((attributes & kFolder) != 0 && !deleted && size != 0)) {
            pendingName.clear();
            continue;
        }
        FatDirEntry parsed;
        if (!pendingName.empty()) {
            size_t units = 0;
            while (units * 2 + 1 < pendingName.size() &&
                   (pendingName[units * 2] | pendingName[units * 2 + 1]) != 0)
                ++units;
            parsed.Name = ondrevo::Utf16LEToWide(pendingName.data(), units * 2);
            pendingName.clear();
        } else {
            parsed.Name = ShortName(m_reader, entry, deleted);
        }
        parsed.FirstCluster = firstCluster;
        parsed.Deleted = deleted;
        parsed.CreationTime = m_reader.ReadU16(entry + 14, true);
        parsed.CreationDate = m_reader.ReadU16(entry + 16, true);
        parsed.LastAccessDate = m_reader.ReadU16(entry + 18, true);
        parsed.WriteTime = m_reader.ReadU16(entry + 22, true);
        parsed.WriteDate = m_reader.ReadU16(entry + 24, true);
        parsed.Size = size;
        parsed.Attributes = attributes;
        entries.push_back(parsed);
    }
    return static_cast<int>(entries.size());
}
