#pragma once

#include <cstdint>

#include "disk/DiskSource.h"

// The file system a volume's first sector announces, first match wins: "NTFS    " at 3, "FAT32   "
// at 0x52, "FAT16   " at 0x36, "FAT12   " or "FAT     " at 0x36; Unknown otherwise.
FileSystemKind RecogniseBootSector(const uint8_t* sector512);

// The fields of a volume's first sector as the sector states them, read at their fixed offsets.
// The FAT fields are read under every FAT mark, the NTFS ones under the NTFS mark; the rest stay 0.
// Opening a volume (CLogicalDisk) and the raw search of a whole disk each derive their geometry from
// this by rules of their own.
struct BootSectorFields
{
    FileSystemKind FileSystem = FileSystemKind::Unknown;
    uint16_t BytesPerSector = 0;
    uint8_t SectorsPerCluster = 0;
    uint64_t TotalSectors = 0; // FAT: the 16-bit count, or the 32-bit one where that is 0
    uint64_t SerialNumber = 0;
    uint16_t ReservedSectors = 0;
    uint8_t FatCount = 0;
    uint16_t RootEntryCount = 0;
    uint32_t FatSize = 0;          // sectors per FAT
    uint32_t RootCluster = 0;      // FAT32
    uint64_t MftCluster = 0;       // a stated 0 reads as 32
    uint64_t MftMirrorCluster = 0; // $MFTMirr: a copy of the $MFT's first records
    int8_t MftRecordByte = 0;      // see NtfsRecordSize
    int8_t IndexRecordByte = 0;
};

BootSectorFields ReadBootSectorFields(const uint8_t* sector512);

// Where a FAT volume's table, root folder and clusters lie, in sectors of sectorSize bytes relative
// to the volume. FAT12 gets no entry width: its 12-bit table is never read.
struct FatLayout
{
    uint8_t EntryWidth = 0; // 2 (FAT16) or 4 (FAT32)
    uint64_t ClusterCount = 0;
    uint32_t RootLocation = 0; // FAT12 and FAT16: the root folder's first sector; FAT32: its cluster
    uint64_t FirstDataSector = 0;
};

FatLayout LayOutFat(const BootSectorFields& fields, uint32_t sectorSize);

// An NTFS volume's stated size in bytes with sectors of sectorSize bytes; a product that would wrap
// gives UINT64_MAX, so a damaged total reads as a volume larger than its disk.
uint64_t NtfsVolumeBytes(const BootSectorFields& fields, uint32_t sectorSize);

// An MFT or index record size byte: negative n means 2^-n bytes, positive n that many clusters.
// Sizes above 64 KiB become 1024; every n of -17 or below is above 64 KiB, so no shift is wider
// than 16 bits.
uint32_t NtfsRecordSize(int8_t value, uint64_t clusterBytes);
