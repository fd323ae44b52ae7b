#include "disk/LogicalDisk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

namespace {

int CountResult(uint64_t records)
{
    return static_cast<int>(std::min<uint64_t>(records, INT_MAX));
}

// The records that $MFT's runs hold on the volume: those up to the end of the last run that lies on
// it, and never more than the volume holds. A sparse run, or clusters past the volume's end, hold
// none, so a data size or a run list that claims more costs nothing to scan.
uint64_t RecordsHeld(CMFTEntry& mft, const CLogicalDisk& disk)
{
    const uint64_t clusterBytes = static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize;
    if (clusterBytes == 0 || disk.MftRecordSize == 0)
        return 0;
    const uint64_t volumeClusters = std::min(disk.ClusterCount, disk.Size / clusterBytes);
    const auto add = [](uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; };
    uint64_t vcn = 0;
    uint64_t heldEnd = 0;
    uint64_t lcn = 0; // wraps on damaged deltas, as the reads take them
    for (const NtfsRun& run : mft.GetDataRuns()) {
        if (run.IsMarker()) {
            lcn = 0;
            continue;
        }
        if (run.Delta != 0) {
            lcn += static_cast<uint64_t>(run.Delta);
            if (lcn < volumeClusters && run.Length != 0)
                heldEnd = std::max(heldEnd, add(vcn, std::min(run.Length, volumeClusters - lcn)));
        }
        vcn = add(vcn, run.Length);
    }
    return std::min(heldEnd, volumeClusters) * clusterBytes / disk.MftRecordSize;
}

} // namespace

bool CLogicalDisk::ReadMftRecordZero(std::vector<uint8_t>& buffer)
{
    const auto sectors = static_cast<uint32_t>(buffer.size() / SectorSize);
    const auto readRecord = [&](uint64_t cluster, std::vector<UnreadableRun>& unread) {
        const int read = ReadSectors(cluster * SectorsPerCluster, sectors, buffer.data(), &unread);
        return (read == 0 || read == SectorsUnreadable) &&
               std::equal(buffer.begin(), buffer.begin() + 4, "FILE");
    };
    std::vector<UnreadableRun> unread;
    const bool primary = readRecord(MftCluster, unread);
    if (primary && unread.empty())
        return true;
    // The first sectors of the $MFT are read more than any other: on a failing disk they are among
    // the first to go, and the copy is what the file system itself falls back on.
    const std::vector<uint8_t> partial = primary ? buffer : std::vector<uint8_t>();
    std::vector<UnreadableRun> mirrorUnread;
    if (MftMirrorCluster != 0 && MftMirrorCluster != MftCluster &&
        readRecord(MftMirrorCluster, mirrorUnread) && mirrorUnread.empty()) {
        theLog.Printf("The first record of the $MFT could not be read; its copy in $MFTMirr (cluster %llu) "
                      "stands in for it",
                      static_cast<unsigned long long>(MftMirrorCluster));
        return true;
    }
    // Neither was read whole: the record still serves when what it lost lies past its attributes
    // (its parse tells).
    if (primary && CMFTEntry::CanParseWithout(partial.data(), partial.size(), unread)) {
        buffer = partial;
        theLog.Printf("The first record of the $MFT could not be read whole, nor its copy in $MFTMirr: the "
                      "sectors read of it are taken");
        return true;
    }
    theLog.Printf("The first record of the $MFT could not be read, nor its copy in $MFTMirr");
    return false;
}

int CLogicalDisk::OpenMFTFile()
{
    if (MftEntry)
        return CountResult(MftRecordCount);
    theLog.Printf("Opening $MFT file.");
    if (MftRecordSize == 0 || SectorSize == 0)
        return 0;
    // Whole sectors are read: a record can be smaller than a sector of the device.
    uint32_t sectors = (MftRecordSize + SectorSize - 1) / SectorSize;
    std::vector<uint8_t> sectorBuffer;
    try {
        MftRecordBuffer.assign(MftRecordSize, 0);
        sectorBuffer.resize(static_cast<size_t>(sectors) * SectorSize);
    } catch (const std::bad_alloc&) {
        MftRecordBuffer.clear();
        return 0;
    }
    if (!ReadMftRecordZero(sectorBuffer))
        return 0;
    std::copy_n(sectorBuffer.begin(), MftRecordSize, MftRecordBuffer.begin());
    auto entry = std::make_shared<CMFTEntry>(this);
    MftEntry = entry;
    // The count is written here alone. The record by itself first: its sizes bound the record
    // numbers that the whole parse may read to reach $MFT's own extension records; once those are
    // in, the size of the whole unnamed stream counts the records.
    if (entry->ParseBuffer(MftRecordBuffer.data(), MftRecordSize, 0, true) != 0)
        return 0;
    MftRecordCount = entry->MftRecordCountFromSizes();
    if (entry->ParseBuffer(MftRecordBuffer.data(), MftRecordSize, 0, false) != 0)
        return 0;
    const uint64_t stated = entry->GetDataSize() / MftRecordSize;
    const uint64_t held = RecordsHeld(*entry, *this);
    MftRecordCount = std::min(stated, held);
    if (held < stated)
        theLog.Printf("$MFT states %llu records, its runs hold %llu on the volume: %llu records are read",
                      static_cast<unsigned long long>(stated), static_cast<unsigned long long>(held),
                      static_cast<unsigned long long>(MftRecordCount));
    return CountResult(MftRecordCount);
}

int CLogicalDisk::ReadMFTEntry(uint8_t* buffer, uint64_t recordNumber, bool useCache, IMftFile* mftFile)
{
    if (mftFile == nullptr) {
        if (!MftEntry)
            OpenMFTFile();
        mftFile = MftEntry.get();
    }
    if (mftFile == nullptr)
        return ReportError(MftNotOpen);
    if (recordNumber > MftRecordCount)
        return ReportError(MftEntryTooLarge, recordNumber, MftRecordCount);
    int result = mftFile->ReadCached(buffer, recordNumber * MftRecordSize, MftRecordSize, useCache);
    if (result != 0 && theLog.IsDebugMode())
        theLog.Printf("MFT entry number = 0x%llx. Return value %x",
                      static_cast<unsigned long long>(recordNumber), static_cast<unsigned>(result));
    return result;
}
