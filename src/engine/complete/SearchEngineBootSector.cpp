#include <algorithm>

#include "disk/BootSector.h"
#include "engine/SearchEngine.h"
#include "engine/complete/PhysicalSearchTypes.h"
#include "foundation/ByteOrder.h"

using ondrevo::LoadU16LE;
using ondrevo::LoadU32LE;
using ondrevo::LoadU64LE;

namespace {

constexpr uint64_t kFat16MaxClusters = 65519;
constexpr uint64_t kFat32MaxClusters = 0xFFFFFF;
constexpr uint64_t kLargestRecord = 0x10000;
constexpr uint32_t kFallbackRecord = 1024;

// A record-size byte: negative n means 2^-n bytes, positive n that many clusters; sizes above 64 KiB
// become 1024. Every n of -17 or below is above 64 KiB, so no shift is wider than 16 bits.
uint32_t RecordSize(int8_t value, uint64_t clusterBytes)
{
    const uint64_t size = value < 0 ? (value <= -17 ? kLargestRecord + 1 : uint64_t{1} << -value)
                                    : static_cast<uint64_t>(value) * clusterBytes;
    return size > kLargestRecord ? kFallbackRecord : static_cast<uint32_t>(size);
}

void ParseFat(const uint8_t* sector, BootSectorInfo& info)
{
    const bool fat32 = info.FileSystem == FileSystemKind::FAT32;
    info.SerialNumber = LoadU32LE(sector + (fat32 ? 0x43 : 0x27));
    info.FatCount = sector[0x10];
    info.RootEntryCount = LoadU16LE(sector + 0x11);
    info.ReservedSectors = LoadU16LE(sector + 0x0E);
    const uint16_t smallTotal = LoadU16LE(sector + 0x13);
    const uint64_t totalSectors = smallTotal != 0 ? smallTotal : LoadU32LE(sector + 0x20);
    info.Size = totalSectors * info.BytesPerSector;
    // A zero sector size only comes from a damaged sector; it must not divide.
    const uint64_t rootSectors =
        info.BytesPerSector != 0 ? uint64_t{info.RootEntryCount} * 32 / info.BytesPerSector : 0;
    if (fat32) {
        info.FatEntryWidth = 4;
        info.FatSize = LoadU32LE(sector + 0x24);
        info.ClusterCount =
            std::min<uint64_t>(uint64_t{info.FatSize} * info.BytesPerSector / 4, kFat32MaxClusters);
        info.RootLocation = LoadU32LE(sector + 0x2C);
        info.FirstDataSector = info.ReservedSectors + uint64_t{info.FatCount} * info.FatSize + rootSectors;
    } else {
        info.FatEntryWidth = 2;
        info.FatSize = LoadU16LE(sector + 0x16);
        info.ClusterCount =
            std::min<uint64_t>(uint64_t{info.FatSize} * info.BytesPerSector / 2, kFat16MaxClusters);
        // Reserved sectors and FATs of a FAT16 volume fit 32 bits (16-bit fields).
        info.RootLocation =
            static_cast<uint32_t>(info.ReservedSectors + uint64_t{info.FatCount} * info.FatSize);
        info.FirstDataSector = info.RootLocation + rootSectors;
    }
}

void ParseNtfs(const uint8_t* sector, BootSectorInfo& info)
{
    const uint64_t clusterBytes = uint64_t{info.SectorsPerCluster} * info.BytesPerSector;
    info.SerialNumber = LoadU64LE(sector + 0x48);
    info.MftCluster = LoadU64LE(sector + 0x30);
    if (info.MftCluster == 0)
        info.MftCluster = 32;
    info.MftRecordSize = RecordSize(static_cast<int8_t>(sector[0x40]), clusterBytes);
    info.IndexRecordSize = RecordSize(static_cast<int8_t>(sector[0x44]), clusterBytes);
    // Products of a damaged total with the sector size wrap; the volume is then cut at the disk end
    // like any volume larger than its disk.
    const uint64_t totalSectors = LoadU64LE(sector + 0x28);
    info.Size = info.BytesPerSector != 0 && totalSectors > UINT64_MAX / info.BytesPerSector
                    ? UINT64_MAX
                    : totalSectors * info.BytesPerSector;
    if (clusterBytes != 0)
        info.ClusterCount = info.Size / clusterBytes;
    info.FirstDataSector = 0;
}

} // namespace

// The raw search reads a boot sector as it stands, in the 512-byte sectors it scans a whole disk in,
// to tell found volumes apart and to place the folders and files found in them; it reads no records
// with it. A volume it searches is opened through CLogicalDisk, whose Recognise reads the same fields
// again by the rules of reading: sizes in the device's sectors and cut at the source's end, and a
// record size no reader can use (0 or below 512 bytes) replaced by 1024. The two stay apart so that
// what the raw search compares is what the sector says, not what a reader makes of it.
void CSearchEngine::ParseBootSector(const uint8_t* sector, BootSectorInfo& info)
{
    info.FileSystem = RecogniseBootSector(sector);
    info.BytesPerSector = LoadU16LE(sector + 0x0B);
    info.SectorsPerCluster = sector[0x0D];
    info.ClusterCount = BootSectorInfo::kNoClusterCount;
    switch (info.FileSystem) {
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32:
        ParseFat(sector, info);
        break;
    case FileSystemKind::NTFS:
        ParseNtfs(sector, info);
        break;
    default:
        break;
    }
}
