#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/SectorRangeRead.h"

class CDataReader;

// One entry of an INFO/INFO2 index file of an older recycle bin (RECYCLER, RECYCLED).
struct Info2Record
{
    std::wstring Path;     // the Unicode path when the file has one, else the ANSI path
    std::wstring AnsiPath; // Windows-1252, at most 1024 characters
    uint32_t Index = 0;    // the number in the "D<drive><number>" name inside the bin
    uint32_t DriveNumber = 0;
    int32_t Removed = 0;       // 1 when the entry was taken out of the bin (its first path byte zeroed)
    uint64_t DeletionTime = 0; // FILETIME
    uint32_t Size = 0;
};

// An INFO2 index file: one per older bin folder.
struct Info2File
{
    static constexpr uint64_t kMaximumFileSize = 0x4000000;
    static constexpr uint32_t kSmallestRecord = 280;
    static constexpr uint32_t kUnicodeRecord = 800;

    int32_t Version = 0;
    int32_t RecordSize = 0;
    int32_t Unicode = 0;
    std::wstring FolderPath; // folder path of the INFO2 item
    std::vector<Info2Record> Records;

    // 0; -1 size of 20 bytes or less, or above 64 MiB; -2 version not 4 or 5; -3 record size below
    // 280 or above 0xFFFF; -4 its header was not read. The reader's view is the whole file; unread:
    // its byte ranges that could not be read (zeros stand there). A record whose number or path
    // lies in them is left out.
    int Parse(CDataReader& reader, const std::vector<UnreadableRun>& unread = {});
};

// What one $I file of a newer bin ($RECYCLE.BIN) says about its $R partner.
struct IFileRecord
{
    // Vista to 8.1 write 544 bytes (some 543); Windows 10 writes version 2 with the path's length.
    static constexpr uint64_t kFixedSize = 544;
    static constexpr uint64_t kShortFixedSize = 543;
    static constexpr uint64_t kVersion2HeaderSize = 28;
    static constexpr uint32_t kLongestPath = 32767;

    std::wstring Path; // at most 260 characters in the fixed layouts
    std::wstring Id;   // the $I name without "$I", upper-cased
    std::wstring Folder;
    uint64_t DeletionTime = 0; // FILETIME
    uint64_t Size = 0;

    // True when size could be a $I file worth reading (checked before anything is allocated).
    static bool IsPlausibleSize(uint64_t size);
    // Reads path, time and size from the reader's view of size bytes; false for a damaged file, or
    // when the bytes of a field or of the path up to its end are among unread (not read).
    bool Parse(CDataReader& reader, uint64_t size, const std::vector<UnreadableRun>& unread = {});
};
