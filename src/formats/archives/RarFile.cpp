#include "formats/archives/RarFile.h"

#include "filesystems/DataReader.h"
#include "formats/detect/Signature.h"
#include "formats/detect/WalkMemo.h"
#include "formats/text/DosDateTime.h"
#include "formats/text/OemText.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <optional>

namespace {

constexpr uint8_t kMarkerBlock = 0x72;
constexpr uint8_t kArchiveHeader = 0x73;
constexpr uint8_t kFileHeader = 0x74;
constexpr uint8_t kOldSubblock = 0x77;
constexpr uint8_t kRecoveryRecord = 0x78;
constexpr uint8_t kNewSubblock = 0x7A;
constexpr uint8_t kEndOfArchive = 0x7B;

constexpr uint16_t kLargeSizes = 0x100;
constexpr uint16_t kUnicodeName = 0x200;
constexpr uint16_t kFolderFlags = 0xE0;
constexpr uint16_t kAddedSize = 0x8000;
constexpr uint32_t kDirectoryAttribute = 0x10;
constexpr uint16_t kLongestName = 4095;
constexpr uint32_t kBlockHeaderSize = 7;
// The bytes of a block that tell where the next one begins: the header and the 32-bit size after it.
constexpr uint32_t kStepBytes = 11;

bool HasMarker(CDataReader& reader)
{
    // "Rar!" at 0, and "!" 1A 07 00 at 3: RAR 5 has 1A 07 01 00.
    return reader.ReadU32(0) == 0x21726152 && reader.ReadU32(3) == 0x00071A21;
}

std::wstring DecodeName(const std::vector<uint8_t>& bytes, const RarEntry& entry)
{
    const size_t beforeZero = std::find(bytes.begin(), bytes.end(), 0) - bytes.begin();
    std::wstring name;
    // A Unicode name is UTF-8 when it fills the field; otherwise an OEM name precedes the zero and
    // an encoded form follows it, which is not read.
    if (entry.HeadType == kFileHeader && (entry.HeadFlags & kUnicodeName) && entry.NameSize == beforeZero)
        name = ondrevo::Utf8ToWide(std::string(bytes.begin(), bytes.begin() + static_cast<long>(beforeZero)));
    if (name.empty())
        name = OemToWide(bytes.data(), beforeZero);
    return name;
}

// Decodes the file header at block start into entry.
void ReadFileHeader(CDataReader& reader, uint64_t start, RarEntry& entry)
{
    entry.PackSize = reader.ReadU32(start + 7);
    entry.UnpSize = reader.ReadU32(start + 11);
    entry.HostOS = reader.ReadU8(start + 15);
    entry.FileCrc = reader.ReadU32(start + 16);
    entry.FileTime = reader.ReadU32(start + 20);
    entry.UnpVer = reader.ReadU8(start + 24);
    entry.Method = reader.ReadU8(start + 25);
    entry.NameSize = reader.ReadU16(start + 26);
    entry.FileAttr = reader.ReadU32(start + 28);
    uint64_t namePosition = start + 32;
    if (entry.HeadFlags & kLargeSizes) {
        entry.HighPackSize = reader.ReadU32(start + 32);
        entry.HighUnpSize = reader.ReadU32(start + 36);
        namePosition = start + 40;
    } else if (entry.UnpSize == 0xFFFFFFFF) {
        // An unknown size.
        entry.UnpSize = 0;
        entry.HighUnpSize = 0x7FFFFFFF;
    }
    entry.PackedSize = (static_cast<uint64_t>(entry.HighPackSize) << 32) | entry.PackSize;
    entry.UnpackedSize = (static_cast<uint64_t>(entry.HighUnpSize) << 32) | entry.UnpSize;

    std::vector<uint8_t> name(std::min(entry.NameSize, kLongestName));
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = reader.ReadU8(namePosition + i);
    entry.Name = DecodeName(name, entry);
    if (entry.Name.size() > CRarFile::kMostNameCharacters)
        entry.Name.resize(CRarFile::kMostNameCharacters);

    if (entry.UnpVer < 20 && (entry.FileAttr & kDirectoryAttribute))
        entry.HeadFlags |= kFolderFlags;
    if (entry.HostOS > 5)
        entry.FileAttr = entry.IsFolder() ? 16 : 32;
    entry.Modified = DosDateTimeToFileTime(static_cast<uint16_t>(entry.FileTime >> 16),
                                           static_cast<uint16_t>(entry.FileTime));
}

// One step of the block walk: decodes the block header (and a file header, flagged by isFileHeader)
// into entry. Returns the position of the next block, or nothing when a header size below 7 ends
// the walk.
std::optional<uint64_t> WalkBlock(CDataReader& reader, uint64_t start, RarEntry& entry, bool& isFileHeader)
{
    entry = RarEntry{};
    entry.HeadCrc = reader.ReadU16(start);
    entry.HeadType = reader.ReadU8(start + 2);
    entry.HeadFlags = reader.ReadU16(start + 3);
    entry.HeadSize = reader.ReadU16(start + 5);
    isFileHeader = false;
    if (entry.HeadSize < kBlockHeaderSize)
        return std::nullopt;
    // 64-bit sums: every step then moves forward by at least the 7-byte header.
    uint64_t next = start + entry.HeadSize;
    switch (entry.HeadType) {
    case kArchiveHeader: // two reserved fields, and an encryption version byte; nothing is kept
        break;
    case kFileHeader:
    case kNewSubblock:
        ReadFileHeader(reader, start, entry);
        next += entry.PackSize;
        isFileHeader = true;
        break;
    case kOldSubblock:
    case kRecoveryRecord:
        next += reader.ReadU32(start + 7);
        break;
    case kEndOfArchive:
        break;
    default:
        if (entry.HeadFlags & kAddedSize)
            next += reader.ReadU32(start + 7);
        break;
    }
    return next;
}

} // namespace

const RarEntry* CRarFile::GetEntry(int index) const
{
    if (index < 0 || index >= GetEntryCount())
        return nullptr;
    return &m_entries[static_cast<size_t>(index)];
}

int CRarFile::Open(CDataReader& reader)
{
    reader.SetLittleEndian(true);
    if (!HasMarker(reader))
        return -1;
    const uint64_t length = reader.GetViewLength();
    uint64_t position = 0;
    while (position < length) {
        RarEntry entry;
        bool isFileHeader = false;
        std::optional<uint64_t> next = WalkBlock(reader, position, entry, isFileHeader);
        if (!next)
            break;
        if (isFileHeader)
            m_entries.push_back(std::move(entry));
        position = *next;
    }
    return 0;
}

uint32_t CRarFile::GetArchiveSize(CDataReader& reader, CWalkMemo* memo)
{
    reader.SetLittleEndian(true);
    if (!HasMarker(reader))
        return 0;
    const uint64_t length = reader.GetViewLength();
    // Each step depends on the block's first 11 bytes alone (type, size and the added or packed size
    // after the header), and is remembered in the memo where they lie inside the view.
    CMemoWalk walk(memo, reader.GetViewStart(), length);
    uint64_t position = 0;
    for (;;) {
        if (const auto end = walk.Arrive(position))
            return Fit32(*end);
        walk.Reads(position + kStepBytes);
        const uint8_t type = reader.ReadU8(position + 2);
        if (type < kMarkerBlock || type > kEndOfArchive)
            break;
        if (type == kEndOfArchive) {
            // The block's own size: volumes end with a 20-byte block (flags, CRC, volume number).
            position += std::max<uint32_t>(kBlockHeaderSize, reader.ReadU16(position + 5));
            break;
        }
        RarEntry entry;
        bool isFileHeader = false;
        std::optional<uint64_t> next = WalkBlock(reader, position, entry, isFileHeader);
        if (!next)
            break;
        position = *next;
    }
    walk.Finish(position);
    return Fit32(position);
}
