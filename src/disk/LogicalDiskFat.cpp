#include <algorithm>
#include <new>

#include "disk/LogicalDisk.h"
#include "foundation/ByteOrder.h"

namespace {

// The most FAT entries any volume uses: the cluster count is capped at 0xFFFFFF.
constexpr uint64_t kMaxFatEntries = 0x1000000;
// Copy 2 is compared with copy 1 this many bytes at a time.
constexpr uint64_t kFatCompareSliceBytes = 256 << 10;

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
        const int result = ReadSecondFatCopy(sectors);
        if (result != 0) {
            FatCopy1 = {};
            FatCopy2 = {};
            return result;
        }
    }
    FatLoaded = true;
    return 0;
}

int CLogicalDisk::ReadSecondFatCopy(uint64_t sectors)
{
    // Copy 2 is only looked at where copy 1 holds 0; where both hold the same, copy 1 answers for
    // it. It is read in slices and compared, and kept whole only when it differs, so that a healthy
    // volume holds one copy in memory.
    const uint64_t secondStart = uint64_t(ReservedSectors) + FatSize;
    const uint64_t sliceSectors = std::max<uint64_t>(1, kFatCompareSliceBytes / SectorSize);
    std::vector<uint8_t> slice;
    try {
        slice.resize(std::min(sectors, sliceSectors) * SectorSize);
    } catch (const std::bad_alloc&) {
        return ReportError(FatNoMemory, sectors * SectorSize);
    }
    for (uint64_t done = 0; done < sectors;) {
        const uint64_t count = std::min(sectors - done, sliceSectors);
        if (ReadSectors(secondStart + done, static_cast<uint32_t>(count), slice.data()) != 0)
            return ReportError(FatCopy2Unreadable, secondStart, sectors);
        if (!std::equal(slice.begin(), slice.begin() + count * SectorSize,
                        FatCopy1.begin() + done * SectorSize))
            break;
        done += count;
        if (done == sectors)
            return 0;
    }
    try {
        FatCopy2.assign(sectors * SectorSize, 0);
    } catch (const std::bad_alloc&) {
        return ReportError(FatNoMemory, sectors * SectorSize);
    }
    if (ReadSectors(secondStart, static_cast<uint32_t>(sectors), FatCopy2.data()) != 0)
        return ReportError(FatCopy2Unreadable, secondStart, sectors);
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
