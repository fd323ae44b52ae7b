// The bytes of one FAT folder through CFatFolderReader: long names, deleted entries, "." and "..".
// The first input byte chooses FAT32 or FAT16 and the root folder or another one.
//
// With bit 8 of that byte set, the input is a small volume instead, read as a search reads a folder:
// its chain sized and followed from cluster 2 (GetFatChainSize, ReadFatChain), then parsed. The next
// 512 bytes are the FAT (256 FAT16 or 128 FAT32 entries), the rest the data clusters from cluster 2
// on, 512 bytes each. A walk that yields more bytes than the chain has distinct clusters, or more
// entries than those clusters hold, is a finding: a looping chain must not list a folder again.
#include "FuzzSupport.h"

#include <cstring>

#include "disk/LogicalDisk.h"
#include "filesystems/FatChain.h"
#include "filesystems/FatFolderReader.h"
#include "foundation/ByteOrder.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr size_t kMostClusters = 64;

void PutBootSector(std::vector<uint8_t>& image, bool fat32, uint32_t totalSectors)
{
    uint8_t* s = image.data();
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    ondrevo::StoreU16LE(s + 0x0B, kSector);
    s[0x0D] = 1;                      // sectors per cluster
    ondrevo::StoreU16LE(s + 0x0E, 1); // reserved sectors
    s[0x10] = 1;                      // one FAT
    ondrevo::StoreU16LE(s + 0x11, fat32 ? 0 : 16);
    ondrevo::StoreU32LE(s + 0x20, totalSectors);
    if (fat32) {
        ondrevo::StoreU32LE(s + 0x24, 1); // sectors per FAT
        ondrevo::StoreU32LE(s + 0x2C, 2); // root cluster
        std::memcpy(s + 0x52, "FAT32   ", 8);
    } else {
        ondrevo::StoreU16LE(s + 0x16, 1);
        std::memcpy(s + 0x36, "FAT16   ", 8);
    }
    s[0x1FE] = 0x55;
    s[0x1FF] = 0xAA;
}

// Clusters of the chain from first, each counted once: the most a walk of it may yield.
uint64_t DistinctClusters(CLogicalDisk& disk, uint32_t first)
{
    std::vector<bool> seen(disk.ClusterCount, false);
    uint64_t count = 0;
    for (uint32_t cluster = first; cluster != 0 && cluster < disk.ClusterCount && !seen[cluster];
         cluster = disk.GetNextCluster(cluster)) {
        seen[cluster] = true;
        ++count;
    }
    return count;
}

void WalkFolderChain(const uint8_t* data, size_t size, bool fat32)
{
    const size_t clusters =
        std::min(kMostClusters, size > kSector ? (size - kSector + kSector - 1) / kSector : 0);
    const uint32_t dataStart = fat32 ? 2 : 3; // boot sector, FAT, and the FAT16 root's one sector
    std::vector<uint8_t> bytes((dataStart + clusters) * kSector, 0);
    PutBootSector(bytes, fat32, static_cast<uint32_t>(dataStart + clusters));
    std::memcpy(bytes.data() + kSector, data, std::min<size_t>(size, kSector));
    if (size > kSector)
        std::memcpy(bytes.data() + dataStart * kSector, data + kSector,
                    std::min(size - kSector, clusters * kSector));
    fuzzsupport::CMemoryImage image(bytes.data(), bytes.size());
    if (!image.IsValid())
        return;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.Path();
    source.Size = bytes.size();
    CLogicalDisk disk;
    if (disk.Open(source) != 0 || disk.ReadFAT() != 0)
        __builtin_trap(); // the made boot sector always opens

    const uint64_t distinct = DistinctClusters(disk, 2);
    const uint32_t chainBytes = GetFatChainSize(&disk, 2, nullptr);
    if (chainBytes > distinct * kSector)
        __builtin_trap();
    std::vector<uint8_t> folder(chainBytes);
    if (chainBytes == 0)
        return;
    ReadFatChain(&disk, 2, chainBytes, folder.data(), nullptr);
    // Cluster 2 is the FAT32 root; on FAT16 it is a subfolder's.
    CFatFolderReader reader(folder.data(), chainBytes,
                            fat32 ? FatFolderPlace::Root : FatFolderPlace::Subfolder, &disk, fat32);
    std::vector<FatDirEntry> entries;
    reader.ReadEntries(entries);
    if (entries.size() > distinct * (kSector / 32))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t selector = fuzzsupport::TakeSelector(data, size);
    if ((selector & 8) != 0) {
        WalkFolderChain(data, size, (selector & 1) != 0);
        return 0;
    }
    CLogicalDisk disk;
    disk.ClusterCount = (selector & 4) ? 0xFFFFFF : 4000;
    const FatFolderPlace place = (selector & 2) ? FatFolderPlace::Root : FatFolderPlace::Subfolder;
    CFatFolderReader reader(size ? data : nullptr, static_cast<uint32_t>(size), place, &disk,
                            (selector & 1) != 0);
    std::vector<FatDirEntry> entries;
    reader.ReadEntries(entries);
    return 0;
}
