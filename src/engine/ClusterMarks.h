#pragma once

#include <cstdint>
#include <vector>

class CLogicalDisk;

// One bit per data cluster of a volume, set by a search as it meets the cluster (a file's first
// cluster claimed, a folder walked). Until it is allocated, or past its bytes, nothing is marked.
// Once allocated, one thread may mark while others ask: a mark is never taken back, so one seen set
// may be acted on at once, and one seen clear may still be set later.
class CClusterMarks
{
public:
    // Sized for the data clusters of the disk; without memory for it, allocated but empty.
    void Allocate(const CLogicalDisk& disk);
    void AllocateBytes(uint64_t bytes);
    void Free();

    void Mark(uint32_t cluster);
    bool IsMarked(uint32_t cluster) const;
    bool IsAllocated() const { return m_allocated; }

    // Bytes of a bitmap with one bit per data cluster of a volume; 0 when the data area does not lie
    // inside the volume. Cluster numbers are 32-bit, so at most 2^32 bits.
    static uint64_t BytesFor(uint64_t volumeBytes, uint64_t dataAreaOffset, uint64_t clusterBytes);

private:
    bool m_allocated = false;
    std::vector<uint8_t> m_bits;
};
