#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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
    uint16_t BootCopySector = 0;   // FAT32: where the copy of this sector lies (6 unless made otherwise)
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

// Whether a sector is a FAT16, FAT32 or NTFS boot sector that a volume can be read by: its mark and
// the 0xAA55 signature, 512 to 4096 bytes per sector, a power of two sectors per cluster, and tables
// (FAT) or a $MFT (NTFS) that lie inside the sectors it counts. A volume whose sector 0 is no such
// sector is opened from a copy that is one.
bool IsUsableBootSector(const uint8_t* sector512);

// FAT32 keeps a copy of its boot sector in its reserved sectors, where the copy field names (6 as
// formatted by Windows and mkfs.fat); NTFS keeps one right after the sectors it counts, in the
// volume's last sector.
constexpr uint64_t kUsualFat32BootCopySector = 6;

// Whether sector512, read at sector `at` of a volume, is a copy of its boot sector in the copy's own
// place: a usable FAT32 boot sector whose copy field names `at`, or a usable NTFS one that counts the
// `at` sectors before it.
bool IsBootSectorCopyAt(const uint8_t* sector512, uint64_t at);

// Whether a FAT32 boot sector's copy field names no place for its copy: 0, or a sector outside its
// reserved ones. Such a sector may still be a copy, at the usual place (some tools leave the field
// 0 in the copy); only the volume's own structures before it tell.
bool NamesNoFat32CopyPlace(const BootSectorFields& fields);

// Whether a sector is the first of a FAT of that kind (FAT16 or FAT32): its first entry holds a media
// byte (0xF0 and up) with every other bit of the entry set, as every formatter writes it.
bool StartsAFat(const uint8_t* sector512, FileSystemKind kind);

// The sectors of a volume of volumeSectors sectors where a copy of its boot sector may lie, in the
// order to try them: the FAT32 copy's place that a damaged sector 0 still names (namedFat32Copy, 0
// for none), its usual place, the volume's last sector, and the sector after it (a size taken from
// an NTFS boot sector leaves its copy out). No place twice, none at sector 0.
std::vector<uint64_t> BootSectorCopyPlaces(uint64_t volumeSectors, uint64_t namedFat32Copy = 0);

// The sector a volume is read by, as FindVolumeBootSector found it.
struct VolumeBootSector
{
    std::vector<uint8_t> Sector; // zeros when sector 0 could not be read and no copy was found
    uint64_t Place = 0;          // 0, or where the copy read lies
    bool FirstSectorRead = false;
    // Whether any sector looked at besides sector 0 could be read (the places of the copies and the
    // middle of the volume, looked at only when sector 0 is no usable boot sector).
    bool ReadsElsewhere = false;
};

// Sector 0 when it is a usable boot sector or a FAT12 one (FAT12 keeps no copy), else the first copy
// of the boot sector in its place (BootSectorCopyPlaces, below readableSectors), else sector 0 as it
// is. A FAT32 copy at the usual place whose copy field names no place is taken when the volume's
// first FAT begins where it says. read(sector, buffer) reads one sector of sectorSize bytes; false
// when it cannot.
VolumeBootSector FindVolumeBootSector(uint32_t sectorSize, uint64_t volumeSectors, uint64_t readableSectors,
                                      const std::function<bool(uint64_t sector, uint8_t* buffer)>& read);
