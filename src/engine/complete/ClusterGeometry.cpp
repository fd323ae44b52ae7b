#include "engine/complete/ClusterGeometry.h"

#include <algorithm>

#include "disk/LogicalDisk.h"

namespace {

// FAT12 counts: a Complete Search reads its clusters, though not its table.
bool IsFat(FileSystemKind kind)
{
    return kind == FileSystemKind::FAT12 || kind == FileSystemKind::FAT16 || kind == FileSystemKind::FAT32;
}

} // namespace

ClusterGeometry ClusterGeometry::Of(const CLogicalDisk& disk)
{
    ClusterGeometry geometry;
    geometry.VolumeBytes = disk.Size;
    geometry.ClusterBytes = static_cast<uint64_t>(disk.SectorsPerCluster) * disk.SectorSize;
    const bool fat = IsFat(disk.FileSystem);
    geometry.DataOffset = fat ? disk.FirstDataSector * disk.SectorSize : 0;
    geometry.First = fat ? 2 : 0;
    geometry.End = geometry.First;
    if (geometry.ClusterBytes == 0 || geometry.DataOffset >= disk.Size)
        return geometry;
    // Every whole cluster of the data area, the last two FAT clusters (N and N + 1) included.
    const uint64_t clusters =
        std::min<uint64_t>((disk.Size - geometry.DataOffset) / geometry.ClusterBytes, uint64_t{1} << 32);
    geometry.End = geometry.First + clusters;
    return geometry;
}
