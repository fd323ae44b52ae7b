#include "engine/RecycleBinIndex.h"

#include <algorithm>
#include <array>

#include "filesystems/DataReader.h"
#include "formats/text/AnsiText.h"
#include "platform/TextEncoding.h"

namespace {

constexpr uint64_t kInfo2HeaderSize = 16;
constexpr uint64_t kInfo2SmallestFile = 20;
constexpr uint32_t kLargestRecord = 0xFFFF;
constexpr uint32_t kFixedPathCharacters = 260;
constexpr size_t kLongestAnsiPath = 1024;
constexpr uint32_t kDriveNumberOfNetworkPath = 26;

// UTF-16LE text of at most maxCharacters units at position, ending at the first zero unit.
std::wstring ReadUtf16Path(CDataReader& reader, uint64_t position, uint32_t maxCharacters)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(maxCharacters) * 2);
    reader.Read(position, bytes.data(), static_cast<uint32_t>(bytes.size()));
    size_t length = 0;
    while (length < maxCharacters && (bytes[length * 2] != 0 || bytes[length * 2 + 1] != 0))
        ++length;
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

int Info2File::Parse(CDataReader& reader)
{
    const uint64_t fileSize = reader.GetViewLength();
    if (fileSize <= kInfo2SmallestFile || fileSize > kMaximumFileSize)
        return -1;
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
        if (ansi[0] == 0) {
            entry.Removed = 1;
            ansi[0] = RemovedFirstByte(reader, record, Unicode != 0, entry.DriveNumber);
        }
        const size_t ansiLength = std::min<size_t>(
            std::find(ansi.begin(), ansi.end(), uint8_t{0}) - ansi.begin(), kLongestAnsiPath);
        entry.AnsiPath = AnsiToWide(ansi.data(), ansiLength);
        entry.Path = Unicode ? ReadUtf16Path(reader, record + 284, kFixedPathCharacters) : entry.AnsiPath;
        Records.push_back(std::move(entry));
    }
    return 0;
}

bool IFileRecord::IsPlausibleSize(uint64_t size)
{
    return size == kFixedSize || size == kShortFixedSize ||
           (size > kVersion2HeaderSize && size <= kVersion2HeaderSize + 2ull * kLongestPath);
}

bool IFileRecord::Parse(CDataReader& reader, uint64_t size)
{
    if (!IsPlausibleSize(size))
        return false;
    const uint64_t version = reader.ReadU64(0, true);
    Size = reader.ReadU64(8, true);
    if (version == 2) {
        // The stored length counts the terminating zero.
        const uint32_t characters = reader.ReadU32(24, true);
        if (characters == 0 || characters > kLongestPath || kVersion2HeaderSize + 2ull * characters > size)
            return false;
        DeletionTime = reader.ReadU64(16, true);
        Path = ReadUtf16Path(reader, kVersion2HeaderSize, characters);
        return true;
    }
    if (size == kFixedSize) {
        DeletionTime = reader.ReadU64(16, true);
        Path = ReadUtf16Path(reader, 24, kFixedPathCharacters);
        return true;
    }
    if (size == kShortFixedSize) {
        // The size field is 7 bytes wide here, and the time follows it.
        Size &= 0x00FFFFFFFFFFFFFFull;
        DeletionTime = reader.ReadU64(15, true);
        Path = ReadUtf16Path(reader, 23, kFixedPathCharacters);
        return true;
    }
    return false;
}
