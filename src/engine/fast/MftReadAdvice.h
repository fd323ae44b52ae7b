#pragma once

#include <cstdint>
#include <vector>

#include "filesystems/NtfsRun.h"

class CLogicalDisk;

// Tells the kernel which bytes of the source the MFT reader reads next, so that a cold disk reads
// them while the reader still waits for the ones before: the MFT's extents are mapped to their
// places in the open source file or device. Only advice: where it cannot be given, reads are as
// they would be without it.
class CMftReadAdvice
{
public:
    // runs: the unnamed stream's runs of $MFT's record.
    CMftReadAdvice(const CLogicalDisk& disk, const std::vector<NtfsRun>& runs);

    // Asks for the MFT's bytes [offset, offset + bytes) ahead of their read.
    void WillNeed(uint64_t offset, uint64_t bytes) const;

private:
    struct Extent
    {
        uint64_t MftOffset;
        uint64_t SourceOffset;
        uint64_t Bytes;
    };

    int m_handle = -1;
    std::vector<Extent> m_extents; // ascending by MftOffset
};
