/*
 * Applies the whole-disk raw search's own rules to the boot sectors it meets: whether one
 * describes a volume it can use, what fields it gives, where its volume's copy of it would stand,
 * and whether a sector starts an NTFS file record.
 */
#include "engine/complete/FoundBootSector.h"

#include "foundation/ByteOrder.h"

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
    // Stays at the no-count marker for FAT12, for unknown kinds, and for NTFS with a zero cluster
    // size.
    info.ClusterCount = BootSectorInfo::kNoClusterCount;
    if (info.FileSystem == FileSystemKind::FAT16 || info.FileSystem == FileSystemKind::FAT32) {
        info.SerialNumber = fields.SerialNumber;
        info.FatCount = fields.FatCount;
        info.RootEntryCount = fields.RootEntryCount;
        info.ReservedSectors = fields.ReservedSectors;
        info.Size = fields.TotalSectors * fields.BytesPerSector;
        info.FatSize = fields.FatSize;
        // The entry width, cluster count, root location and first data sector all come from the
        // FAT layout computed in the sector size the sector states.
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
        // NTFS clusters are counted from the volume's first sector, so its data starts at sector
        // 0.
        info.FirstDataSector = 0;
    }
}

uint64_t BootSectorCopyOffset(const uint8_t* sector512, const BootSectorFields& fields)
{
    if (fields.FileSystem == FileSystemKind::FAT32) {
        const uint16_t copy = ondrevo::LoadU16LE(sector512 + 0x32);
        // A zero word, or one at or past the reserved sectors, names no copy; e.g. 6 with 32
        // reserved sectors gives 6.
        return copy != 0 && copy < fields.ReservedSectors ? copy : 0;
    }
    if (fields.FileSystem == FileSystemKind::NTFS)
        return fields.TotalSectors;
    return 0;
}

bool StartsAFileRecord(const uint8_t* sector512)
{
    return sector512[0] == 'F' && sector512[1] == 'I' && sector512[2] == 'L' && sector512[3] == 'E';
}
