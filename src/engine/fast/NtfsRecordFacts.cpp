/*
 * Turns a parsed MFT record into the NtfsRecordFacts the scan decides by. SummariseNtfsRecord
 * parses the record's own bytes and hands a record with an attribute list back as NeedsRecord.
 * Otherwise it calls TakeNtfsRecordFacts, which resets every field, leaves records under low
 * parents and empty files Skipped, and marks the rest Ready. Live records keep only their first
 * cluster and whether they are named "$Bitmap". Deleted ones also get their name and, through
 * TakeNtfsRecordDetails, their data kind, times and, for files, their runs.
 */
#include "engine/fast/NtfsRecordFacts.h"

#include <algorithm>

#include "filesystems/MFTEntry.h"

namespace {

// Parents below this are the records without a name and the system files below them.
constexpr uint32_t FirstUserParentRecord = 5;
// FirstClusterOf maps this all-ones value to 0, which the facts read as unknown.
constexpr uint64_t NoCluster = ~uint64_t{0};

NtfsRecordFacts::DataKind FirstDataKind(const CMFTEntry& entry)
{
    // Only the first $DATA attribute in the order Attributes() lists them decides; a record
    // without one is None.
    for (const MftAttribute& attribute : entry.Attributes())
        if (attribute.Type == AttrData)
            return attribute.NonResident ? NtfsRecordFacts::DataKind::NonResident
                                         : NtfsRecordFacts::DataKind::Resident;
    return NtfsRecordFacts::DataKind::None;
}

bool HasAttributeList(const CMFTEntry& entry)
{
    return std::any_of(entry.Attributes().begin(), entry.Attributes().end(),
                       [](const MftAttribute& attribute) { return attribute.Type == AttrAttributeList; });
}

uint64_t FirstClusterOf(const CMFTEntry& entry)
{
    const uint64_t cluster = entry.GetFirstCluster();
    return cluster == NoCluster ? 0 : cluster;
}

} // namespace

void TakeNtfsRecordDetails(CMFTEntry& entry, NtfsRecordFacts& facts, bool withRuns)
{
    facts.FirstCluster = FirstClusterOf(entry);
    facts.Data = FirstDataKind(entry);
    facts.Modified = facts.Created = facts.Accessed = 0;
    // The times are zeroed first, and HasTimes is true only when GetTimes returns 0.
    facts.HasTimes = entry.GetTimes(&facts.Modified, &facts.Created, &facts.Accessed) == 0;
    facts.DataRuns.clear();
    // Only nonresident data has runs to fetch; a resident stream lies inside the record.
    if (withRuns && facts.Data == NtfsRecordFacts::DataKind::NonResident)
        facts.DataRuns = entry.GetDataRuns();
}

void TakeNtfsRecordFacts(CMFTEntry& entry, NtfsRecordFacts& facts)
{
    // Facts are reused record after record: every field is set anew, and the buffers keep their
    // capacity.
    facts.Kind = NtfsRecordFacts::State::Skipped;
    facts.Deleted = facts.IsFolder = facts.IsBitmapName = facts.HasTimes = false;
    facts.Data = NtfsRecordFacts::DataKind::None;
    facts.ParentReference = facts.Size = facts.FirstCluster = 0;
    facts.Modified = facts.Created = facts.Accessed = 0;
    facts.Name.clear();
    facts.DataRuns.clear();
    // A parent below 5, such as 3, leaves the record Skipped with every field already cleared.
    if (entry.GetParentRecord() < FirstUserParentRecord)
        return;
    facts.IsFolder = entry.IsDirectory();
    facts.Size = entry.GetDataSize();
    // A file of size 0 stays Skipped; a folder passes whatever its size.
    if (!facts.IsFolder && facts.Size == 0)
        return;
    facts.Kind = NtfsRecordFacts::State::Ready;
    facts.ParentReference = entry.GetParentReference();
    facts.Deleted = entry.IsDeleted();
    // A live record stops here with no name, times or runs: only its first cluster, for claiming,
    // and the "$Bitmap" test are needed.
    if (!facts.Deleted) {
        facts.FirstCluster = FirstClusterOf(entry);
        facts.IsBitmapName = entry.GetFileName() == L"$Bitmap";
        return;
    }
    facts.Name = entry.GetFileName();
    // withRuns is false for folders, so they never carry runs.
    TakeNtfsRecordDetails(entry, facts, !facts.IsFolder);
}

void SummariseNtfsRecord(CMFTEntry& entry, const uint8_t* record, uint64_t number, NtfsRecordFacts& facts)
{
    // On a failed parse only Kind is set; the other fields keep what the caller left in facts.
    if (entry.Parse(record, number, true) != 0) {
        facts.Kind = NtfsRecordFacts::State::Skipped;
        return;
    }
    // Only Kind is set here; the scan takes the other fields after it parses the whole record.
    if (HasAttributeList(entry)) {
        facts.Kind = NtfsRecordFacts::State::NeedsRecord;
        return;
    }
    TakeNtfsRecordFacts(entry, facts);
}
