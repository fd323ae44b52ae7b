#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "disk/SectorRangeRead.h"

class CLogicalDisk;

// A file's data on a FAT16 or FAT32 volume, read either as consecutive clusters from its first
// cluster (a deleted file, whose FAT entries are cleared) or by following its chain (a file that
// still exists). Output stops short, without error, at the end of the volume or of the chain.
// A cluster with sectors that cannot be read keeps the sectors that can, zeros stand in for the
// others, and the copy goes on to the end: the result is then kFatSectorsUnreadable, and the
// unreadable byte ranges of the volume (on sector bounds, within the size copied) go to unreadable
// when it is given; the reads into memory can also give them as byte ranges of the destination.
// A chain ends at the first cluster it comes back to: a link to a cluster already passed is damage
// (the FAT of a sound volume never loops), so every cluster of a chain is read once, and the loop
// is logged once per walk. The cancel flag may be null.

// A write to the output file failed (the output holds what was written before).
constexpr int kFatOutputWriteFailed = -6;
// Some sectors could not be read: zeros stand in for them; every other byte was copied.
constexpr int kFatSectorsUnreadable = -7;

// 0 done; -1 no disk; 4 first cluster 0; -3 first cluster at or past the cluster count;
// FAT32: -2 a cluster's read failed, -3 the last cluster's; FAT16: -5 a cluster's, -4 the last's.
int WriteFatClusters(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, int outputHandle,
                     const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable = nullptr);
// destination holds at least size bytes. 0 done; -1 no disk; -2 first cluster 0; -3 first
// cluster at or past the cluster count; FAT32: -4 a cluster's read failed, -5 the last cluster's;
// FAT16: -5 a cluster's, -4 the last's.
int ReadFatClusters(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, uint8_t* destination,
                    const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable = nullptr,
                    std::vector<UnreadableRun>* unreadableInDestination = nullptr);
// Clusters of the chain from firstCluster, at most limit: the walk ends at a free link, a link
// outside the volume or the first cluster met again. 0 for no disk, a first cluster outside the
// volume, or a cancel. Needs no memory of its own and takes as many FAT lookups as the chain has
// clusters, or up to four times limit when the chain runs on past it.
uint64_t CountFatChainClusters(CLogicalDisk* disk, uint32_t firstCluster, uint64_t limit,
                               const std::atomic<int32_t>* cancel);
// Bytes in the clusters of the chain (at most 0xFFFFFFFF); 0 for no disk, a first cluster outside
// the volume, or a cancel.
uint32_t GetFatChainSize(CLogicalDisk* disk, uint32_t firstCluster, const std::atomic<int32_t>* cancel);
// 0 done; -1 no disk; -2 a whole cluster's read failed; -3 the last (partial) cluster's.
int WriteFatChain(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, int outputHandle,
                  const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable = nullptr);
int ReadFatChain(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, uint8_t* destination,
                 const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable = nullptr,
                 std::vector<UnreadableRun>* unreadableInDestination = nullptr);
