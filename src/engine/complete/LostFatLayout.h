#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Where the clusters of a FAT volume lie when no boot sector of it can be used, guessed from what a
// pass over its sectors found: a folder's "." entry names the folder's own cluster and was found at
// a sector, and the files its entries name start where files were found by their content. The
// cluster size, then the sector of cluster 2, that put the most of them in their places win.
struct LostFatLayout
{
    uint32_t SectorsPerCluster = 0; // 0: not known
    uint64_t DataSector = 0;        // the sector of cluster 2

    bool IsKnown() const { return SectorsPerCluster != 0; }
    uint64_t SectorOf(uint64_t cluster) const { return DataSector + (cluster - 2) * SectorsPerCluster; }
};

// One folder found on the sectors of such a volume.
struct FoundFolderClusters
{
    uint64_t Sector = 0;                // where its "." entry was found
    uint32_t OwnCluster = 0;            // the cluster that entry names
    std::vector<uint32_t> FileClusters; // the first clusters its file entries name
};

// fileStartsAt: whether a file was found by its content at that sector.
LostFatLayout GuessLostFatLayout(const std::vector<FoundFolderClusters>& folders,
                                 const std::function<bool(uint64_t sector)>& fileStartsAt);

// The first cluster a FAT entry names (FAT32 numbering: a FAT16 entry's high word is 0).
uint32_t EntryFirstCluster(const uint8_t* entry);

// Turns the first cluster of every short entry in a folder's bytes (long-name parts are left as
// they are) into the sector it lies at by layout, so that the folder reads as one of a volume whose
// clusters are its sectors; cluster numbers below 2 (none, or the root) stay. A sector past 32 bits
// becomes 0xFFFFFFFF, which no volume's cluster count reaches.
void PlaceEntriesAtSectors(uint8_t* bytes, size_t count, const LostFatLayout& layout);
