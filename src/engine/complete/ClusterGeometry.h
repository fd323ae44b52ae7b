#pragma once

#include <cstdint>

class CLogicalDisk;

// Where the data clusters of a volume lie: clusters First .. End - 1, cluster i at byte
// DataOffset + (i - First) x ClusterBytes from the volume's start. FAT numbers its N data clusters
// 2 .. N + 1, NTFS 0 .. N - 1.
struct ClusterGeometry
{
    uint64_t First = 0;
    uint64_t End = 0;
    uint64_t ClusterBytes = 0;
    uint64_t DataOffset = 0;
    uint64_t VolumeBytes = 0;

    static ClusterGeometry Of(const CLogicalDisk& disk);
    uint64_t Count() const { return End - First; }
    uint64_t ByteOf(uint64_t cluster) const { return DataOffset + (cluster - First) * ClusterBytes; }
};
