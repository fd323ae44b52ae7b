/*
 * Test helper that finds the record of a slash-separated path on a disk by starting at the root,
 * record 5, and for each part reading the folder's record, listing its index and taking the
 * matching name's record. It returns 0 when a part is missing or a folder cannot be read or
 * parsed.
 */
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "disk/LogicalDisk.h"
#include "filesystems/MFTEntry.h"
#include "platform/TextEncoding.h"

namespace ondrevo::test {

inline std::wstring Widen(const std::string& text)
{
    return Utf8ToWide(text);
}

// The record of a path below the root, found through the folder listings; 0 when not found.
inline uint64_t FindRecord(CLogicalDisk& disk, const std::string& path)
{
    uint64_t record = 5;
    std::vector<uint8_t> raw(disk.MftRecordSize);
    std::stringstream parts(path);
    // Empty parts, from leading, trailing or doubled slashes, are skipped.
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty())
            continue;
        CMFTEntry folder(&disk);
        if (disk.ReadMFTEntry(raw.data(), record, false) != 0 || folder.Parse(raw.data(), record, false) != 0)
            return 0;
        std::vector<NtfsIndexEntry> entries;
        folder.ListDirectory(entries);
        uint64_t found = 0;
        // If a name appears more than once, the last match wins.
        for (const NtfsIndexEntry& entry : entries)
            if (entry.Name == Widen(part))
                found = entry.RecordNumber;
        if (found == 0)
            return 0;
        record = found;
    }
    return record;
}

} // namespace ondrevo::test
