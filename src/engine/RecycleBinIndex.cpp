#include "engine/RecycleBinIndex.h"

#include <algorithm>
#include <array>

#include "filesystems/DataReader.h"
#include "filesystems/UnreadRanges.h"
#include "formats/text/AnsiText.h"
#include "platform/TextEncoding.h"

namespace {

constexpr uint64_t kInfo2HeaderSize = 16;
constexpr uint64_t kInfo2SmallestFile = 20;
constexpr uint32_t kLargestRecord = 0xFFFF;
constexpr uint32_t kFixedPathCharacters = 260;
constexpr size_t kLongestAnsiPath = 1024;
constexpr uint32_t kDriveNumberOfNetworkPath = 26;

// UTF-16LE text of at most maxCharacters units at position, ending at the first zero unit. end, when
// given, gets the position past the text and its zero unit (or past maxCharacters units).
std::wstring ReadUtf16Path(CDataReader& reader, uint64_t position, uint32_t maxCharacters,
                           uint64_t* end = nullptr)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(maxCharacters) * 2);
    reader.Read(position, bytes.data(), static_cast<uint32_t>(bytes.size()));
    size_t length = 0;
    while (length < maxCharacters && (bytes[length * 2] != 0 || bytes[length * 2 + 1] != 0))
        ++length;
    if (end != nullptr)
        *end = position + 2 * std::min<uint64_t>(length + 1, maxCharacters);
    return ondrevo::Utf16LEToWide(bytes.data(), length * 2);
}

// The byte that stood first in a removed entry's ANSI path. The Unicode path keeps it; a file
// without one knows the drive only by number (26 marks a network path, which began with '\').
uint8_t RemovedFirstByte(CDataReader& reader, uint64_t record, bool unicode, uint32_t driveNumber)
{
    if (unicode)
        return static_cast<uint8_t>(reader.ReadU16(record + 284, true) & 0xFF);
    if (driveNumber < kDriveNumberOfNetworkPath)
        return static_cast<uint8_t>('A' + driveNumber);
    if (driveNumber == kDriveNumberOfNetworkPath)
        return '\\';
    return 0;
}

} // namespace

int Info2File::Parse(CDataReader& reader, const std::vector<UnreadableRun>& unread)
{
    const uint64_t fileSize = reader.GetViewLength();
    if (fileSize <= kInfo2SmallestFile || fileSize > kMaximumFileSize)
        return -1;
    if (ondrevo::MeetsUnread(unread, 0, kInfo2HeaderSize))
        return -4;
    Version = static_cast<int32_t>(reader.ReadU32(0, true));
    if (Version != 4 && Version != 5)
        return -2;
    const uint32_t recordSize = reader.ReadU32(0x0C, true);
    if (recordSize > kLargestRecord || recordSize < kSmallestRecord)
        return -3;
    RecordSize = static_cast<int32_t>(recordSize);
    Unicode = (Version == 5 && recordSize == kUnicodeRecord) ? 1 : 0;

    Records.clear();
    // A record's last field ends 4 bytes into the next one; a record cut short is left out.
    for (uint64_t record = kInfo2HeaderSize; record + 4 + recordSize <= fileSize; record += recordSize) {
        Info2Record entry;
        entry.Index = reader.ReadU32(record + 264, true);
        entry.DriveNumber = reader.ReadU32(record + 268, true);
        entry.DeletionTime = reader.ReadU64(record + 272, true);
        entry.Size = reader.ReadU32(record + 280, true);

        std::array<uint8_t, kFixedPathCharacters> ansi{};
        reader.Read(record + 4, ansi.data(), static_cast<uint32_t>(ansi.size()));
        // Zeros that stand for bytes not read would mark the entry removed.
        const bool ansiRead = !ondrevo::MeetsUnread(unread, record + 4, record + 5);
        if (ansi[0] == 0 && ansiRead) {
            entry.Removed = 1;
            ansi[0] = RemovedFirstByte(reader, record, Unicode != 0, entry.DriveNumber);
        }
        const size_t ansiLength = std::min<size_t>(
            std::find(ansi.begin(), ansi.end(), uint8_t{0}) - ansi.begin(), kLongestAnsiPath);
        entry.AnsiPath = AnsiToWide(ansi.data(), ansiLength);
        uint64_t pathEnd = record + 4 + std::min<uint64_t>(ansiLength + 1, kFixedPathCharacters);
        uint64_t pathStart = record + 4;
        if (Unicode) {
            pathStart = record + 284;
            entry.Path = ReadUtf16Path(reader, pathStart, kFixedPathCharacters, &pathEnd);
        } else {
            entry.Path = entry.AnsiPath;
        }
        // A record whose number or path (up to its end) lies in bytes that could not be read is left
        // out; the others keep their paths, whatever else of them was lost.
        if (ondrevo::MeetsUnread(unread, record + 264, record + 268) ||
            ondrevo::MeetsUnread(unread, pathStart, pathEnd) ||
            (!Unicode && entry.Removed != 0 && ondrevo::MeetsUnread(unread, record + 268, record + 272)))
            continue;
        Records.push_back(std::move(entry));
    }
    return 0;
}

bool IFileRecord::IsPlausibleSize(uint64_t size)
{
    return size == kFixedSize || size == kShortFixedSize ||
           (size > kVersion2HeaderSize && size <= kVersion2HeaderSize + 2ull * kLongestPath);
}

bool IFileRecord::Parse(CDataReader& reader, uint64_t size, const std::vector<UnreadableRun>& unread)
{
    if (!IsPlausibleSize(size))
        return false;
    const uint64_t version = reader.ReadU64(0, true);
    Size = reader.ReadU64(8, true);
    uint64_t pathEnd = 0;
    if (version == 2) {
        // The stored length counts the terminating zero.
        const uint32_t characters = reader.ReadU32(24, true);
        if (characters == 0 || characters > kLongestPath || kVersion2HeaderSize + 2ull * characters > size)
            return false;
        DeletionTime = reader.ReadU64(16, true);
        Path = ReadUtf16Path(reader, kVersion2HeaderSize, characters, &pathEnd);
    } else if (size == kFixedSize) {
        DeletionTime = reader.ReadU64(16, true);
        Path = ReadUtf16Path(reader, 24, kFixedPathCharacters, &pathEnd);
    } else if (size == kShortFixedSize) {
        // The size field is 7 bytes wide here, and the time follows it.
        Size &= 0x00FFFFFFFFFFFFFFull;
        DeletionTime = reader.ReadU64(15, true);
        Path = ReadUtf16Path(reader, 23, kFixedPathCharacters, &pathEnd);
    } else {
        return false;
    }
    // Zeros that stand for what could not be read would end the path early or read as a size; the
    // bytes after the path's end are not needed.
    return !ondrevo::MeetsUnread(unread, 0, pathEnd);
}
