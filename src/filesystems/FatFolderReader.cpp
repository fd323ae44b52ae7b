#include "filesystems/FatFolderReader.h"

#include <algorithm>
#include <array>
#include <string>

#include "disk/LogicalDisk.h"
#include "platform/CaseMapping.h"
#include "platform/OemCodePage.h"
#include "platform/TextEncoding.h"

namespace {

constexpr uint64_t kEntrySize = 32;
constexpr uint32_t kLongNameAttributes = 0x0F;
constexpr uint32_t kVolumeLabel = 0x08;
constexpr uint32_t kFolder = 0x10;
constexpr uint8_t kDeletedMark = 0xE5;
constexpr uint8_t kLastLongPart = 0x40;
// A name whose first character is 0xE5 stores it as 0x05, as 0xE5 marks a deleted entry.
constexpr uint8_t kStoredE5 = 0x05;
constexpr uint8_t kLowerCaseBase = 0x08;
constexpr uint8_t kLowerCaseExtension = 0x10;
constexpr uint8_t kLowerCaseBits = kLowerCaseBase | kLowerCaseExtension;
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

// Whether a byte may stand in an 8.3 name field: no control character, and none of those the file
// system forbids in short names.
bool IsShortNameByte(uint8_t byte)
{
    static constexpr char kForbidden[] = "\"*+,./:;<=>?[\\]|";
    return byte >= 0x20 && std::char_traits<char>::find(kForbidden, sizeof kForbidden - 1,
                                                        static_cast<char>(byte)) == nullptr;
}

// Whether 32 bytes can be a short-name entry. Entries that cannot (damaged, or bytes that are not a
// folder at all) are passed over rather than ending the folder, so nothing after them is lost.
bool IsPlausibleShortEntry(CDataReader& reader, uint64_t entry, uint32_t attributes)
{
    if ((attributes & 0xC0) != 0 || (reader.ReadU8(entry + 12) & ~kLowerCaseBits) != 0)
        return false;
    const uint8_t first = reader.ReadU8(entry);
    if (first != kDeletedMark && first != kStoredE5 && (first == ' ' || !IsShortNameByte(first)))
        return false;
    // The second byte of a double-byte character (East Asian code pages) may be any of 0x40-0xFC,
    // '\\' and '|' included. A deleted entry's lost first byte may have been a lead byte.
    bool afterLead = first >= 0x81 || first == kStoredE5;
    for (unsigned i = 1; i < 11; ++i) {
        const uint8_t byte = reader.ReadU8(entry + i);
        if (afterLead && byte >= 0x40 && byte != 0x7F) {
            afterLead = false;
            continue;
        }
        if (!IsShortNameByte(byte))
            return false;
        afterLead = byte >= 0x81;
    }
    return true;
}

// A long-name part has no type and no cluster.
bool IsPlausibleLongNamePart(CDataReader& reader, uint64_t entry)
{
    return reader.ReadU8(entry + 12) == 0 && reader.ReadU16(entry + 26, true) == 0;
}

// Short names are in the OEM code page; byte 12 tells which half Windows shows in lower case.
std::wstring ShortName(CDataReader& reader, uint64_t entry, bool deleted)
{
    const uint8_t caseBits = reader.ReadU8(entry + 12);
    auto part = [&](unsigned from, unsigned count, bool lower) {
        std::wstring text;
        for (unsigned i = from; i < from + count; ++i) {
            uint8_t byte = reader.ReadU8(entry + i);
            if (i == 0 && byte == kStoredE5)
                byte = kDeletedMark;
            const wchar_t c = ondrevo::OemCharToWide(byte);
            text += lower ? ondrevo::platform::LowerCase(c) : c;
        }
        text.erase(text.find_last_not_of(L' ') + 1);
        return text;
    };
    const std::wstring base = part(0, 8, (caseBits & kLowerCaseBase) != 0);
    const std::wstring extension = part(8, 3, (caseBits & kLowerCaseExtension) != 0);
    std::wstring name = extension.empty() ? base : base + L"." + extension;
    if (deleted && !name.empty())
        name[0] = L'_';
    return name;
}

} // namespace

CFatFolderReader::CFatFolderReader(const uint8_t* bytes, uint32_t count, FatFolderPlace place,
                                   CLogicalDisk* disk, bool fat32)
    : m_fat32(fat32), m_disk(disk), m_place(place)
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
    if (m_place != FatFolderPlace::Root) {
        if (!IsUnreadable(0) &&
            (!IsDotName(NameField(m_reader, 0), 1) || !IsDotName(NameField(m_reader, kEntrySize), 2)))
            return 0;
        entry = 2 * kEntrySize;
    }
    // UTF-16 code units of the long name met so far, in name order.
    std::vector<uint8_t> pendingName;
    const uint64_t length = m_reader.GetViewLength();
    for (; entry + kEntrySize <= length; entry += kEntrySize) {
        if (IsUnreadable(entry)) {
            pendingName.clear();
            continue;
        }
        const uint8_t first = m_reader.ReadU8(entry);
        const auto name = NameField(m_reader, entry);
        // Only the end mark ends a folder, and a dot entry, which begins the next folder when the
        // bytes run on past this one (a lost folder read without its chain).
        if (first == 0 || IsDotName(name, 1) || IsDotName(name, 2))
            break;
        const uint32_t attributes = m_reader.ReadU8(entry + 11);
        if (attributes == kLongNameAttributes && !IsPlausibleLongNamePart(m_reader, entry)) {
            pendingName.clear();
            continue;
        }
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
        if (!IsPlausibleShortEntry(m_reader, entry, attributes)) {
            pendingName.clear();
            continue;
        }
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

bool CFatFolderReader::IsUnreadable(uint64_t entry) const
{
    // The runs come in the folder's order, none overlapping.
    const auto run = std::upper_bound(m_unreadable.begin(), m_unreadable.end(), entry,
                                      [](uint64_t at, const UnreadableRun& r) { return at < r.End; });
    return run != m_unreadable.end() && run->Start < entry + kEntrySize;
}
