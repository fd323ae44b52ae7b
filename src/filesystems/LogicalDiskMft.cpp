#include "disk/LogicalDisk.h"

#include <algorithm>
#include <climits>
#include <new>

#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

namespace {

int CountResult(uint64_t records)
{
    return static_cast<int>(std::min<uint64_t>(records, INT_MAX));
}

} // namespace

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
    if (ReadSectors(MftCluster * SectorsPerCluster, sectors, sectorBuffer.data()) != 0)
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
    MftRecordCount = entry->GetDataSize() / MftRecordSize;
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
