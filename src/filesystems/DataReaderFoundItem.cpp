#include <algorithm>
#include <limits>

#include "disk/FoundItem.h"
#include "disk/LogicalDisk.h"
#include "filesystems/DataReader.h"

CDataReader::CDataReader(CLogicalDisk& disk, const FoundItem& item, uint8_t* window, uint32_t windowSize,
                         const MftRecordOrigin* origin)
{
    OpenFoundItem(disk, item, window, windowSize, origin);
}

void CDataReader::OpenFoundItem(CLogicalDisk& disk, const FoundItem& item, uint8_t* window,
                                uint32_t windowSize, const MftRecordOrigin* origin)
{
    const uint32_t length =
        static_cast<uint32_t>(std::min<uint64_t>(item.Size, std::numeric_limits<uint32_t>::max()));
    if (item.MftRecord != 0) {
        OpenMFTEntry(disk, static_cast<uint32_t>(item.MftRecord), window, windowSize, origin);
        SetView(0, length, item.Size);
        return;
    }
    // Disks without a handle of their own (partitions and whole disks) read as filler.
    AttachHandle(disk.GetHandle(), window, windowSize, &disk.UnreadableRuns(), disk.StopFlag());
    using Wide = unsigned __int128;
    const Wide cluster = item.FirstCluster;
    Wide start = 0;
    if (disk.FileSystem == FileSystemKind::NTFS)
        start = cluster * disk.SectorsPerCluster * disk.SectorSize;
    else if (cluster >= 2)
        start = ((cluster - 2) * disk.SectorsPerCluster + disk.FirstDataSector) * disk.SectorSize;
    else
        start = disk.Size; // FAT clusters 0 and 1 have no data: their place is the FAT or the root folder
    // A start at or past the disk's end gives an empty view: every read is filler.
    const uint64_t clamped = start > disk.Size ? disk.Size : static_cast<uint64_t>(start);
    SetView(clamped, length, disk.Size);
}
