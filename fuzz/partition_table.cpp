// A whole-disk image given as sectors: the partition-table walk of CPhysicalDisk (extended chains
// included), then each partition found opened as a volume.
//
// Input: 4 bytes, the disk's size in sectors (little-endian, cut to 2^20); then any number of
// 516-byte chunks, each a sector number (little-endian, 4 bytes) and that sector's 512 bytes.
// Sectors no chunk names read as zeros.
#include "FuzzSupport.h"

#include "foundation/ByteOrder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint64_t sectors = std::min<uint32_t>(ondrevo::LoadU32LE(data), 1u << 20);
    fuzzsupport::CMemoryImage image(sectors * 512);
    if (!image.IsValid())
        return 0;
    for (size_t at = 4; at + 516 <= size; at += 516) {
        const uint32_t sector = ondrevo::LoadU32LE(data + at);
        if (sector < sectors)
            image.Write(uint64_t{sector} * 512, data + at + 4, 512);
    }
    CPhysicalDisk disk;
    if (disk.Open(image.Path(), true) != 0)
        return 0;
    std::vector<DiskSource> partitions = disk.GetPartitions();
    for (DiskSource& partition : partitions) {
        disk.DetectFileSystem(partition);
        partition.Kind = DiskSourceKind::PartitionInPhysicalDiskImage;
        partition.ImagePath = image.Path();
        CLogicalDisk volume;
        if (volume.Open(partition) == 0 && volume.GetFileSystem() != FileSystemKind::Unknown) {
            std::vector<uint8_t> sector(volume.SectorSize);
            volume.ReadSectors(0, 1, sector.data());
        }
    }
    return 0;
}
