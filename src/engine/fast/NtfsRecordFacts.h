#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filesystems/NtfsRun.h"

class CMFTEntry;

// What an NTFS Fast Search decides one MFT record by, worked out from the parsed record alone, so
// that records can be parsed on any thread while the scan walks them in order on its own.
struct NtfsRecordFacts
{
    enum class State : uint8_t {
        Skipped,     // nothing to report: unparsable, a system file, a file without data
        Ready,       // the fields below hold
        NeedsRecord, // the record names extension records (or could not be summed up): the scan
                     // parses it itself
    };
    // Where the record's first $DATA attribute keeps its bytes.
    enum class DataKind : uint8_t { None, Resident, NonResident };

    State Kind = State::Skipped;
    bool Deleted = false;
    bool IsFolder = false;
    bool IsBitmapName = false; // named "$Bitmap"
    DataKind Data = DataKind::None;
    uint64_t ParentReference = 0;
    uint64_t Size = 0;
    uint64_t FirstCluster = 0; // 0 when unknown
    bool HasTimes = false;     // the record has $STANDARD_INFORMATION
    uint64_t Modified = 0;
    uint64_t Created = 0;
    uint64_t Accessed = 0;
    std::wstring Name;             // deleted records only
    std::vector<NtfsRun> DataRuns; // deleted files whose data lies outside the record
};

// Takes the facts of an entry that holds its whole record (with any extension records).
void TakeNtfsRecordFacts(CMFTEntry& entry, NtfsRecordFacts& facts);
// What a deleted item is completed with: first cluster, data kind, times and, with withRuns, the
// unnamed stream's runs when its data lies outside the record.
void TakeNtfsRecordDetails(CMFTEntry& entry, NtfsRecordFacts& facts, bool withRuns);

// Parses one record's own bytes into entry and takes its facts; a record with an attribute list is
// left to the scan (NeedsRecord), since its extension records are read through the disk.
void SummariseNtfsRecord(CMFTEntry& entry, const uint8_t* record, uint64_t number, NtfsRecordFacts& facts);
