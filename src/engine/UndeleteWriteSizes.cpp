#include "engine/UndeleteWriteSizes.h"

#include <algorithm>
#include <memory>

#include "disk/LogicalDisk.h"
#include "engine/FoundItemData.h"
#include "filesystems/MFTEntry.h"

namespace {

bool IsWholeDisk(DiskSourceKind kind)
{
    return kind == DiskSourceKind::PhysicalDisk || kind == DiskSourceKind::PhysicalDiskImage;
}

uint64_t NtfsBytes(CLogicalDisk& disk, const FoundItem& item, const std::atomic<int32_t>& cancel)
{
    CFoundItemData record(disk, {item.Size, item.Deleted, item.FirstCluster, item.MftRecord}, cancel);
    // The writer fails such an item before it writes anything.
    if (record.ReadRecord() != 0 || record.ParseRecord() != 0)
        return 0;
    CMFTEntry& entry = record.Record();
    const CMFTEntry::StreamHold data = entry.StreamHeldBytes(std::wstring());
    // A stated size none of which the record holds fails the item before its file is made; a named
    // stream of that kind is left out alone.
    if (data.Held == 0 && data.Stated != 0)
        return 0;
    uint64_t bytes = data.Held;
    for (const std::wstring& stream : entry.StreamNames())
        if (__builtin_add_overflow(bytes, entry.MappedStreamBytes(stream), &bytes))
            return UINT64_MAX;
    return bytes;
}

uint64_t FatBytes(const CLogicalDisk& disk, const FoundItem& item)
{
    // FAT files stop below 4 GiB: the writer cuts a larger size there.
    const uint64_t size = std::min<uint64_t>(item.Size, UINT32_MAX);
    if (disk.SectorSize == 0 || item.FirstCluster < 2)
        return size;
    // From its first cluster on, the volume holds no more of the file than lies before its end.
    const uint64_t first = (item.FirstCluster - 2) * disk.SectorsPerCluster + disk.FirstDataSector;
    const uint64_t sectors = disk.Size / disk.SectorSize;
    const uint64_t held = first < sectors ? (sectors - first) * disk.SectorSize : 0;
    return std::min(size, held);
}

uint64_t SectorBytes(const CLogicalDisk& disk, const FoundItem& item)
{
    const uint64_t sectorSize = disk.SectorSize ? disk.SectorSize : 512;
    // The disk as it was searched, cut to what it holds now, as the writer reads it.
    const uint64_t diskBytes =
        disk.PhysicalDisk.IsOpen() ? std::min(disk.Size, disk.PhysicalDisk.GetSize()) : disk.Size;
    const uint64_t sectors = diskBytes / sectorSize;
    if (item.FirstCluster >= sectors)
        return 0;
    return std::min(item.Size, (sectors - item.FirstCluster) * sectorSize);
}

} // namespace

uint64_t ItemBytesToWrite(CLogicalDisk& disk, const FoundItem& item, const std::atomic<int32_t>& cancel)
{
    if (IsWholeDisk(disk.Kind))
        return SectorBytes(disk, item);
    if (item.MftRecord != 0)
        return NtfsBytes(disk, item, cancel);
    return FatBytes(disk, item);
}

uint64_t SelectedBytesToWrite(const ResultSetList& sets, const ScannedSourceList& sources,
                              const std::atomic<int32_t>& cancel)
{
    uint64_t total = 0;
    std::unique_ptr<CLogicalDisk> disk;
    int32_t openSource = -1;
    bool sourceOpen = false;
    for (const auto& set : sets.All()) {
        for (size_t i = 0; i < set->Count() && cancel.load() == 0; ++i) {
            const FoundItem& item = set->At(i);
            if (!item.Selected || item.IsFolder)
                continue;
            if (!disk || item.SourceIndex != openSource) {
                if (disk && sourceOpen)
                    disk->Close();
                disk = std::make_unique<CLogicalDisk>();
                disk->SetStopFlag(&cancel);
                DiskSource source;
                sourceOpen = sources.Get(item.SourceIndex, source) && disk->Open(source) == 0;
                openSource = item.SourceIndex;
            }
            const uint64_t bytes = sourceOpen ? ItemBytesToWrite(*disk, item, cancel) : item.Size;
            if (__builtin_add_overflow(total, bytes, &total))
                return UINT64_MAX;
        }
    }
    if (disk && sourceOpen)
        disk->Close();
    return total;
}
