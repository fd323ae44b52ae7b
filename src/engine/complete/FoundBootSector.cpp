#include "engine/complete/FoundBootSector.h"

bool HasRawSearchGeometry(const BootSectorFields& fields)
{
    return fields.SectorsPerCluster != 0 && fields.BytesPerSector == 512;
}

bool IsRawSearchVolumeKind(FileSystemKind kind)
{
    return kind == FileSystemKind::FAT16 || kind == FileSystemKind::FAT32 || kind == FileSystemKind::NTFS;
}

void ParseFoundBootSector(const BootSectorFields& fields, BootSectorInfo& info)
{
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
