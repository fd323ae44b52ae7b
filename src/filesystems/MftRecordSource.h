#pragma once

#include <cstdint>

#include "filesystems/MFTEntry.h"
#include "filesystems/WindowSource.h"

// Where a thread other than the disk's own takes an NTFS item's record from: its bytes where the
// caller holds them already (else the record is read), and the thread's own parse of $MFT, through
// which the records are read (see CLogicalDisk::ReadMFTEntry).
struct MftRecordOrigin
{
    const uint8_t* Record = nullptr; // of the disk's record size
    IMftFile* MftFile = nullptr;
};

// The unnamed data stream of one MFT record as a window source of CDataReader. The record is read
// and parsed once; when that fails every read places nothing, so the reader gives filler.
class CMftRecordSource : public CWindowSource
{
public:
    CMftRecordSource(CLogicalDisk& disk, uint32_t recordNumber, const MftRecordOrigin* origin = nullptr);
    uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) override;
    bool IsOpen() const { return m_open; }

private:
    CMFTEntry m_entry;
    bool m_open = false;
};
