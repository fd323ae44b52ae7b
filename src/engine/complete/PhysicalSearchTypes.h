#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/DiskSource.h"

// What a volume's boot sector says about it, as the raw search of a whole disk reads it.
struct BootSectorInfo
{
    static constexpr uint64_t kNoClusterCount = 0xFFFFFFF;

    uint64_t Size = 0; // bytes
    FileSystemKind FileSystem = FileSystemKind::Unknown;
    uint32_t BytesPerSector = 0;
    uint32_t SectorsPerCluster = 0;
    uint64_t SerialNumber = 0;
    uint64_t ClusterCount = kNoClusterCount;
    uint32_t FatCount = 0;
    uint32_t RootEntryCount = 0;
    uint32_t ReservedSectors = 0;
    uint32_t FatEntryWidth = 0; // 2 (FAT16) or 4 (FAT32)
    uint32_t FatSize = 0;       // sectors per FAT
    // FAT16: the root folder's first sector, relative to the volume; FAT32: the root cluster.
    uint32_t RootLocation = 0;
    uint64_t FirstDataSector = 0; // relative to the volume; 0 for NTFS
    uint64_t MftCluster = 0;
    uint32_t MftRecordSize = 0;
    uint32_t IndexRecordSize = 0;
};

// The 32-byte "." entry that opens a FAT folder sector, as it stands on the disk.
using FolderDotEntry = std::array<uint8_t, 32>;

// One distinct volume the raw search of a whole disk found by its boot sector, with the folder
// sectors and signature files that lie in it.
struct FoundVolume : BootSectorInfo
{
    DiskSourceKind Kind = DiskSourceKind::PartitionOnPhysicalDisk; // or PartitionInPhysicalDiskImage
    int32_t DiskNumber = 0;
    uint64_t StartSector = 0; // the sector holding the boot sector
    uint64_t EndSector = 0;   // the volume's last sector on the disk
    std::wstring ImagePath;
    // The "." entries of the folder sectors in this volume and the clusters they stand at.
    std::vector<FolderDotEntry> FolderEntries;
    std::vector<uint32_t> FolderClusters;
    // How many of them the raw pass found (a FAT32 root registered from the boot sector is not).
    size_t FoundFolderCount = 0;
    // Another found volume shares sectors with this one.
    bool Overlaps = false;
    // The boot sector found was the copy the volume keeps (its own was lost): the volume ends at the
    // copy or after it.
    bool PlacedByCopy = false;
    // Indexes into the disk's list of signature files.
    std::vector<size_t> Files;
};

// The cluster of a sector in a FAT volume's data area.
inline uint64_t ClusterOf(const FoundVolume& volume, uint64_t sector)
{
    return (sector - volume.StartSector - volume.FirstDataSector) / volume.SectorsPerCluster + 2;
}

// How the search opens a found volume: as a partition of its disk or disk image.
inline DiskSource VolumeSource(const FoundVolume& volume)
{
    DiskSource source;
    source.Kind = volume.Kind;
    source.DiskNumber = volume.DiskNumber;
    source.StartSector = volume.StartSector;
    source.FileSystem = volume.FileSystem;
    // An NTFS volume keeps its copy after the sectors it counts: one placed by that copy is opened
    // with the copy as its last sector, as its partition holds it.
    source.Size = volume.PlacedByCopy && volume.FileSystem == FileSystemKind::NTFS
                      ? std::max(volume.Size, (volume.EndSector - volume.StartSector + 1) * 512)
                      : volume.Size;
    source.ImagePath = volume.ImagePath;
    return source;
}
