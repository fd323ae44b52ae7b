#include "formats/archives/ZipFile.h"

#include "filesystems/DataReader.h"
#include "formats/detect/Signature.h"
#include "formats/detect/WalkMemo.h"

namespace {

constexpr uint32_t kLocalHeader = 0x04034B50;
constexpr uint32_t kCentralHeader = 0x02014B50;
constexpr uint32_t kEndOfCentralDirectory = 0x06054B50;
constexpr uint32_t kDigitalSignature = 0x05054B50;
constexpr uint32_t kZip64End = 0x06064B50;
constexpr uint32_t kZip64Locator = 0x07064B50;
constexpr uint16_t kDataDescriptorFlag = 0x0008;
constexpr uint32_t kDataDescriptorSize = 12; // CRC and both sizes, taken to carry no signature
constexpr uint16_t kLengthUnusable = 0x8000; // a length with bit 15 set is neither read nor skipped

// count bytes at position as text; bytes past the data read as 0xCC.
std::string ReadText(CDataReader& reader, uint64_t position, uint16_t count)
{
    std::vector<uint8_t> bytes(count, 0xCC);
    uint32_t done = 0;
    while (done < count) {
        uint32_t got = reader.Read(position + done, bytes.data() + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    return std::string(bytes.begin(), bytes.end());
}

// Reads the name and extra field (and skips the comment) from position p; returns the position
// after them.
uint64_t ReadVariableFields(CDataReader& reader, uint64_t p, ZipEntry& entry)
{
    if (entry.NameLength != 0 && !(entry.NameLength & kLengthUnusable)) {
        entry.Name = ReadText(reader, p, entry.NameLength);
        p += entry.NameLength;
    }
    if (entry.ExtraLength != 0 && !(entry.ExtraLength & kLengthUnusable)) {
        std::string extra = ReadText(reader, p, entry.ExtraLength);
        entry.Extra = extra.substr(0, extra.find('\0'));
        p += entry.ExtraLength;
    }
    if (entry.CommentLength != 0 && !(entry.CommentLength & kLengthUnusable))
        p += entry.CommentLength;
    return p;
}

// The position after a local header's member data.
uint64_t NextAfterLocalHeader(uint64_t position, uint32_t headerLength, const ZipEntry& entry)
{
    uint64_t next = position + headerLength + entry.CompressedSize;
    if (entry.Flags & kDataDescriptorFlag)
        next += kDataDescriptorSize;
    return next;
}

} // namespace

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
    return static_cast<uint32_t>(ReadVariableFields(reader, offset + 30, entry) - offset);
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
    uint64_t position = 0;
    while (position < length && reader.ReadU32(position) == kLocalHeader) {
        ZipEntry entry;
        const uint32_t headerLength = ReadLocalHeader(position, reader, entry);
        position = NextAfterLocalHeader(position, headerLength, entry);
        m_entries.push_back(std::move(entry));
    }
}

uint32_t CZipFile::GetArchiveSize(CDataReader& reader, CWalkMemo* memo)
{
    reader.SetLittleEndian(true);
    const uint64_t length = reader.GetViewLength();
    // Each step depends on the bytes at its record alone (the fixed part of its header), and is
    // remembered in the memo where that part lies inside the view.
    CMemoWalk walk(memo, reader.GetViewStart(), length);
    uint64_t position = 0;
    for (;;) {
        if (const auto end = walk.Arrive(position))
            return Fit32(*end);
        uint64_t next = position;
        uint64_t fixedEnd = position + 4;
        ZipEntry entry;
        switch (reader.ReadU32(position)) {
        case kLocalHeader:
            next = NextAfterLocalHeader(position, ReadLocalHeader(position, reader, entry), entry);
            fixedEnd = position + 30;
            break;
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
