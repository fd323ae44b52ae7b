#include "disk/BootSector.h"
#include "engine/SearchEngine.h"
#include "engine/complete/PhysicalSearchTypes.h"

// The raw search reads a boot sector as it stands, in the sector size it states, to tell found
// volumes apart and to place the folders and files found in them; it reads no records with it. So
// record sizes keep what the sector says (only those above 64 KiB become 1024, as a reader's would),
// a volume without a cluster size keeps its kind, and a FAT12 mark gives the kind only. A volume it
// searches is then opened through CLogicalDisk, whose Recognise derives the same fields by the rules
// of reading.
void CSearchEngine::ParseBootSector(const uint8_t* sector, BootSectorInfo& info)
{
    const BootSectorFields fields = ReadBootSectorFields(sector);
    info.FileSystem = fields.FileSystem;
    info.BytesPerSector = fields.BytesPerSector;
    info.SectorsPerCluster = fields.SectorsPerCluster;
    info.ClusterCount = BootSectorInfo::kNoClusterCount;
    if (info.FileSystem == FileSystemKind::FAT16 || info.FileSystem == FileSystemKind::FAT32) {
        info.SerialNumber = fields.SerialNumber;
        info.FatCount = fields.FatCount;
        info.RootEntryCount = fields.RootEntryCount;
        info.ReservedSectors = fields.ReservedSectors;
        info.Size = fields.TotalSectors * fields.BytesPerSector;
        info.FatSize = fields.FatSize;
        const FatLayout layout = LayOutFat(fields, fields.BytesPerSector);
        info.FatEntryWidth = layout.EntryWidth;
        info.ClusterCount = layout.ClusterCount;
        info.RootLocation = layout.RootLocation;
        info.FirstDataSector = layout.FirstDataSector;
    } else if (info.FileSystem == FileSystemKind::NTFS) {
        const uint64_t clusterBytes = uint64_t{fields.SectorsPerCluster} * fields.BytesPerSector;
        info.SerialNumber = fields.SerialNumber;
        info.MftCluster = fields.MftCluster;
        info.MftRecordSize = NtfsRecordSize(fields.MftRecordByte, clusterBytes);
        info.IndexRecordSize = NtfsRecordSize(fields.IndexRecordByte, clusterBytes);
        info.Size = NtfsVolumeBytes(fields, fields.BytesPerSector);
        if (clusterBytes != 0)
            info.ClusterCount = info.Size / clusterBytes;
        info.FirstDataSector = 0;
    }
}
