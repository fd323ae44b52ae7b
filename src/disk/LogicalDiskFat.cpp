#include <algorithm>
#include <new>

#include "disk/LogicalDisk.h"
#include "foundation/ByteOrder.h"

namespace {

// The most FAT entries any volume uses: the cluster count is capped at 0xFFFFFF.
constexpr uint64_t kMaxFatEntries = 0x1000000;

} // namespace

int CLogicalDisk::ReadFAT()
{
    if (!OpenFlag || FatLoaded)
        return 1;
    // Only the part of the FAT that can hold a cluster's link is read, which bounds the memory
    // whatever the boot sector claims; links past it end a chain in any case.
    const uint64_t neededSectors = (kMaxFatEntries * FatEntryWidth + SectorSize - 1) / SectorSize;
    const uint64_t sectors = std::min<uint64_t>(FatSize, neededSectors);
    const uint64_t bytes = sectors * SectorSize;
    const bool hasSecondCopy = FatCount >= 2;
    // A copy that runs past the end of a volume read through its own handle cannot be read; a
    // damaged boot sector is told so before up to 128 MiB are set aside for it.
    if (Kind == DiskSourceKind::LogicalDisk || Kind == DiskSourceKind::LogicalDiskImage) {
        const uint64_t volumeSectors = Size / SectorSize;
        if (ReservedSectors + sectors > volumeSectors)
            return ReportError(FatCopy1Unreadable, ReservedSectors, sectors);
        if (hasSecondCopy && uint64_t(ReservedSectors) + FatSize + sectors > volumeSectors)
            return ReportError(FatCopy2Unreadable, uint64_t(ReservedSectors) + FatSize, sectors);
    }
    try {
        FatCopy1.assign(bytes, 0);
        if (hasSecondCopy)
            FatCopy2.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        FatCopy1 = {};
        FatCopy2 = {};
        return ReportError(FatNoMemory, bytes);
    }
    if (ReadSectors(ReservedSectors, static_cast<uint32_t>(sectors), FatCopy1.data()) != 0) {
        FatCopy1 = {};
        FatCopy2 = {};
        return ReportError(FatCopy1Unreadable, ReservedSectors, sectors);
    }
    // With a single FAT the sectors after it are the root folder or data, not a second copy.
    if (hasSecondCopy) {
        const uint64_t secondStart = uint64_t(ReservedSectors) + FatSize;
        if (ReadSectors(secondStart, static_cast<uint32_t>(sectors), FatCopy2.data()) != 0) {
            FatCopy1 = {};
            FatCopy2 = {};
            return ReportError(FatCopy2Unreadable, secondStart, sectors);
        }
    }
    FatLoaded = true;
    return 0;
}

uint32_t CLogicalDisk::GetNextCluster(uint32_t cluster)
{
    if (!OpenFlag || FatEntryWidth == 0)
        return 0;
    if (!FatLoaded && ReadFAT() != 0)
        return 0;
    const uint64_t entryCount = FatCopy1.size() / FatEntryWidth;
    if (cluster >= entryCount)
        return 0;
    const auto entryOf = [this, cluster](const std::vector<uint8_t>& fat) -> uint32_t {
        const uint8_t* at = fat.data() + uint64_t(cluster) * FatEntryWidth;
        return FatEntryWidth == 2 ? ondrevo::LoadU16LE(at) : ondrevo::LoadU32LE(at);
    };
    uint32_t value = entryOf(FatCopy1);
    // A cleared entry (a deleted file's) may still be linked in the second copy.
    if (value == 0 && !FatCopy2.empty())
        value = entryOf(FatCopy2);
    return value > entryCount ? 0 : value;
}
