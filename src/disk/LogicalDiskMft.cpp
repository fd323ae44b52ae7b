/*
 * Reads $MFT's own record to learn where its data lies, then serves records out of it. OpenMFTFile
 * reads record 0 from MftCluster, parses it into MftEntry and sets MftRecordCount from its data
 * size. ReadMFTEntry opens on first use and reads each record through MftEntry's cache.
 */
#include "disk/LogicalDisk.h"

#include <algorithm>
#include <new>

#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

int CLogicalDisk::OpenMFTFile()
{
    if (MftEntry)
        return static_cast<int>(static_cast<uint32_t>(MftRecordCount));
    theLog.Printf("Opening $MFT file.");
    // A zero size would divide by zero in the sector count here or in the record count below, so 0
    // records are reported instead.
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
    if (int result = ReadSectors(MftCluster * SectorsPerCluster, sectors, sectorBuffer.data()); result != 0)
        return result;
    // Only the record's own bytes are kept: with 1024-byte records on 4096-byte sectors, one
    // sector is read and its first 1024 bytes are copied.
    std::copy_n(sectorBuffer.begin(), MftRecordSize, MftRecordBuffer.begin());
    MftEntry = std::make_shared<CMFTEntry>(this);
    if (int result = MftEntry->ParseBuffer(MftRecordBuffer.data(), MftRecordSize, 0, false); result != 0)
        return result;
    MftRecordCount = MftEntry->GetDataSize() / MftRecordSize;
    return static_cast<int>(static_cast<uint32_t>(MftRecordCount));
}

int CLogicalDisk::ReadMFTEntry(uint8_t* buffer, uint64_t recordNumber, bool useCache)
{
    if (!MftEntry)
        OpenMFTFile();
    if (!MftEntry)
        return ReportError(MftNotOpen);
    if (recordNumber > MftRecordCount)
        return ReportError(MftEntryTooLarge, recordNumber, MftRecordCount);
    // Record n starts at n times the record size in $MFT's data: record 5 of 1024-byte records
    // starts at byte 5120.
    int result = MftEntry->ReadCached(buffer, recordNumber * MftRecordSize, MftRecordSize, useCache);
    if (result != 0 && theLog.IsDebugMode())
        theLog.Printf("MFT entry number = 0x%llx. Return value %x",
                      static_cast<unsigned long long>(recordNumber), static_cast<unsigned>(result));
    return result;
}
