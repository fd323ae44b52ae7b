// A whole-disk image given as sectors: the partition-table walk of CPhysicalDisk (extended chains
// included), then the partitions found opened as volumes.
//
// Input: 4 bytes, the disk's size in sectors (little-endian, cut to 2^20); then any number of
// 516-byte chunks, each a sector number (little-endian, 4 bytes) and that sector's 512 bytes.
// Sectors no chunk names read as zeros.
//
// Opening a volume walks the disk's whole table again, so a chain of a hundred logical drives opened
// one by one costs the walk squared. Every volume takes the same path through the open whatever its
// place in the chain: the first few distinct starts are opened, which keeps the harness near a
// thousand executions a second on long chains.
#include "FuzzSupport.h"

#include "foundation/ByteOrder.h"

#include <set>

namespace {

constexpr size_t kVolumesOpened = 8;

} // namespace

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
    std::set<uint64_t> opened;
    for (const DiskSource& partition : disk.GetPartitions()) {
        if (opened.size() == kVolumesOpened)
            break;
        if (!opened.insert(partition.StartSector).second)
            continue;
        CLogicalDisk volume;
        if (volume.Open(partition) == 0 && volume.GetFileSystem() != FileSystemKind::Unknown) {
            std::vector<uint8_t> sector(volume.SectorSize);
            volume.ReadSectors(0, 1, sector.data());
        }
    }
    return 0;
}
