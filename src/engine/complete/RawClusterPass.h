#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/complete/CompleteSearchTypes.h"
#include "engine/complete/RawFileSizer.h"
#include "engine/complete/VolumeBlockReader.h"

class CClusterMarks;
class CLogicalDisk;
class CSearchEngine;

// Where the data clusters of a volume lie: clusters First .. End - 1, cluster i at byte
// DataOffset + (i - First) x ClusterBytes from the volume's start. FAT numbers its N data clusters
// 2 .. N + 1, NTFS 0 .. N - 1.
struct ClusterGeometry
{
    uint64_t First = 0;
    uint64_t End = 0;
    uint64_t ClusterBytes = 0;
    uint64_t DataOffset = 0;
    uint64_t VolumeBytes = 0;

    static ClusterGeometry Of(const CLogicalDisk& disk);
    uint64_t Count() const { return End - First; }
    uint64_t ByteOf(uint64_t cluster) const { return DataOffset + (cluster - First) * ClusterBytes; }
};

// What the raw pass over a logical disk's clusters found.
struct RawPassFindings
{
    // The "." entries of FAT folder clusters, as on disk, and where each was found.
    std::vector<std::array<uint8_t, 32>> FolderEntries;
    std::vector<uint32_t> FolderClusters;
    // Files found by their signatures, and by the cluster each starts at: 1 + its index.
    std::vector<RawFileRecord> Files;
    std::unordered_map<uint64_t, uint32_t> FileMap;
};

// Reads every data cluster of an open logical disk in ascending order through large sequential
// blocks and looks at each cluster's first bytes in place: a "." entry makes it a FAT folder, and
// a signature that content detection confirms on a cluster no known file claims makes it the start
// of a file, sized by its content. Tests the cancel flag at every cluster.
class CRawClusterPass
{
public:
    // visitedFolders: the folders the fast pass walked, passed over.
    CRawClusterPass(CSearchEngine& engine, CLogicalDisk& disk, const CClusterMarks& visitedFolders);

    // False when the buffers cannot be had.
    bool Allocate();
    // The progress position follows the cluster number.
    void Run(RawPassFindings& findings);

    const ClusterGeometry& Geometry() const { return m_geometry; }

private:
    void Examine(uint64_t cluster, const uint8_t* bytes, RawPassFindings& findings);
    void DetectFile(uint64_t cluster, RawPassFindings& findings);

    CSearchEngine& m_engine;
    CLogicalDisk& m_disk;
    const CClusterMarks& m_visitedFolders;
    ClusterGeometry m_geometry;
    uint64_t m_clustersPerBlock = 0;
    std::unique_ptr<CVolumeBlockReader> m_blocks;
    std::vector<uint8_t> m_window;
    // Sizes found files from the blocks read, so that no byte is read again for an end marker.
    CRawFileSizer m_sizes;
};
