// A volume image: boot-sector recognition, CLogicalDisk::Open, and what a search reads next (both
// FAT copies and their chains, or $MFT and its first records).
#include "FuzzSupport.h"

#include "disk/BootSector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // RecogniseBootSector reads a whole sector, so it runs only on inputs of at least 512 bytes.
    if (size >= 512)
        RecogniseBootSector(data);
    fuzzsupport::CMemoryImage image(data, size);
    if (!image.IsValid())
        return 0;
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.Path();
    source.Size = size;
    CLogicalDisk disk;
    if (disk.Open(source) != 0)
        return 0;
    std::vector<uint8_t> cluster;
    switch (disk.GetFileSystem()) {
    case FileSystemKind::FAT16:
    case FileSystemKind::FAT32:
        if (disk.ReadFAT() == 0)
            for (uint32_t start = 2; start < 34; ++start) {
                uint32_t next = start;
                for (int step = 0; step < 64 && next != 0; ++step)
                    next = disk.GetNextCluster(next);
            }
        // The product is 64-bit, so large cluster and sector sizes cannot overflow before the
        // resize.
        cluster.resize(uint64_t{disk.SectorsPerCluster} * disk.SectorSize);
        disk.ReadClusters(2, 1, cluster.data());
        break;
    case FileSystemKind::NTFS: {
        if (disk.OpenMFTFile() <= 0 || !disk.MftEntry)
            break;
        std::vector<uint8_t> record(disk.MftRecordSize);
        CMFTEntry entry(&disk);
        // Only the first 48 records are read, or fewer if the MFT holds fewer.
        for (uint64_t number = 0; number < std::min<uint64_t>(disk.MftRecordCount, 48); ++number) {
            // A record that cannot be read is skipped, and only one that parses is put through the
            // record accessors.
            if (disk.ReadMFTEntry(record.data(), number, true) != 0)
                continue;
            if (entry.Parse(record.data(), number, false) == 0)
                fuzzsupport::ExerciseRecord(entry);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
