#include <algorithm>
#include <new>

#include "disk/LogicalDisk.h"
#include "foundation/ByteOrder.h"
#include "foundation/LogFile.h"

namespace {

// The most FAT entries any volume uses: the cluster count is capped at 0xFFFFFF.
constexpr uint64_t kMaxFatEntries = 0x1000000;
// Copy 2 is compared with copy 1 this many bytes at a time.
constexpr uint64_t kFatCompareSliceBytes = 256 << 10;
// Unreadable runs come in 512-byte sectors.
constexpr uint64_t kFatUnitBytes = 512;

uint64_t UnitsOf(const std::vector<UnreadableRun>& runs)
{
    uint64_t bytes = 0;
    for (const UnreadableRun& run : runs)
        bytes += run.End - run.Start;
    return bytes / kFatUnitBytes;
}

// The disk's run lines name the sectors; this tells what they cost the FAT.
void LogLostFatSectors(uint64_t lost1, uint64_t lost2, uint64_t mended, uint64_t lostInBoth)
{
    const auto n = [](uint64_t value) { return static_cast<unsigned long long>(value); };
    theLog.Printf("CLogicalDisk::ReadFAT: %llu sectors of FAT copy 1 and %llu of copy 2 could not be read; "
                  "the other copy stands in for %llu, and %llu are lost in every copy (their clusters read "
                  "as free)",
                  n(lost1), n(lost2), n(mended), n(lostInBoth));
}

} // namespace

int CLogicalDisk::ReadFAT()
{
    if (!OpenFlag || FatLoaded)
        return 1;
    FatLost = {};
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
        FatLost = {};
        return ReportError(FatNoMemory, bytes);
    }
    // A copy with some unreadable sectors is kept: its other entries still hold every chain that
    // does not pass through them.
    std::vector<UnreadableRun> lost1;
    const int read1 = ReadSectors(ReservedSectors, static_cast<uint32_t>(sectors), FatCopy1.data(), &lost1);
    if (read1 != 0 && read1 != SectorsUnreadable) {
        FatCopy1 = {};
        FatCopy2 = {};
        FatLost = {};
        return ReportError(FatCopy1Unreadable, ReservedSectors, sectors);
    }
    // With a single FAT the sectors after it are the root folder or data, not a second copy.
    if (hasSecondCopy) {
        const int result = ReadSecondFatCopy(sectors, lost1);
        if (result != 0) {
            FatCopy1 = {};
            FatCopy2 = {};
            return result;
        }
    } else if (!lost1.empty()) {
        LogLostFatSectors(UnitsOf(lost1), 0, 0, UnitsOf(lost1));
        FatLost = lost1;
    }
    FatLoaded = true;
    return 0;
}

int CLogicalDisk::ReadSecondFatCopy(uint64_t sectors, const std::vector<UnreadableRun>& lost1)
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
    // Sectors copy 1 lost are looked for in copy 2, so it is read whole.
    for (uint64_t done = 0; done < sectors && lost1.empty();) {
        const uint64_t count = std::min(sectors - done, sliceSectors);
        const int read = ReadSectors(secondStart + done, static_cast<uint32_t>(count), slice.data());
        if (read != 0 && read != SectorsUnreadable)
            return ReportError(FatCopy2Unreadable, secondStart, sectors);
        if (read != 0 || !std::equal(slice.begin(), slice.begin() + count * SectorSize,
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
    std::vector<UnreadableRun> lost2;
    const int read2 = ReadSectors(secondStart, static_cast<uint32_t>(sectors), FatCopy2.data(), &lost2);
    if (read2 != 0 && read2 != SectorsUnreadable)
        return ReportError(FatCopy2Unreadable, secondStart, sectors);
    if (lost1.empty() && lost2.empty())
        return 0;
    // Each copy stands in for the sectors the other lost; what both lost stays zeros (free).
    const auto lostIn = [](const std::vector<UnreadableRun>& runs, uint64_t at) {
        return std::any_of(runs.begin(), runs.end(),
                           [at](const UnreadableRun& run) { return run.Start <= at && at < run.End; });
    };
    uint64_t mended = 0;
    uint64_t lostInBoth = 0;
    for (uint64_t at = 0; at < FatCopy1.size(); at += kFatUnitBytes) {
        const bool gone1 = lostIn(lost1, at);
        const bool gone2 = lostIn(lost2, at);
        if (gone1 && gone2) {
            ++lostInBoth;
            if (!FatLost.empty() && FatLost.back().End == at)
                FatLost.back().End = at + kFatUnitBytes;
            else
                FatLost.push_back({at, at + kFatUnitBytes});
        } else if (gone1 || gone2) {
            const auto from = gone1 ? FatCopy2.begin() : FatCopy1.begin();
            const auto to = gone1 ? FatCopy1.begin() : FatCopy2.begin();
            std::copy_n(from + at, kFatUnitBytes, to + at);
            ++mended;
        }
    }
    LogLostFatSectors(UnitsOf(lost1), UnitsOf(lost2), mended, lostInBoth);
    if (FatCopy1 == FatCopy2)
        FatCopy2 = {};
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
