#pragma once

#include <cstdint>

#include "filesystems/MFTEntry.h"
#include "filesystems/WindowSource.h"

// The unnamed data stream of one MFT record as a window source of CDataReader. The record is read
// and parsed once; when that fails every read places nothing, so the reader gives filler.
class CMftRecordSource : public CWindowSource
{
public:
    CMftRecordSource(CLogicalDisk& disk, uint32_t recordNumber);
    uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) override;
    bool IsOpen() const { return m_open; }

private:
    CMFTEntry m_entry;
    bool m_open = false;
};
