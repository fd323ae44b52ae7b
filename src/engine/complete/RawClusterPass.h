#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/complete/ClusterGeometry.h"
#include "engine/complete/CompleteSearchTypes.h"
#include "engine/complete/FastPassSignal.h"
#include "engine/complete/RawBlockDetector.h"
#include "engine/complete/RawFileSizer.h"
#include "engine/complete/VolumeBlockReader.h"

class CClusterMarks;
class CDataReader;
class CLogicalDisk;
class CSearchEngine;

// What the raw pass over a logical disk's clusters found.
struct RawPassFindings
{
    // The "." entries of FAT folder clusters, as on disk, and where each was found.
    std::vector<std::array<uint8_t, 32>> FolderEntries;
    std::vector<uint32_t> FolderClusters;
    // Files found by their signatures, and by the cluster each starts at: 1 + its index (made once
    // the pass has ended).
    std::vector<RawFileRecord> Files;
    std::unordered_map<uint64_t, uint32_t> FileMap;
};

// Reads every data cluster of an open logical disk in ascending order through large sequential
// blocks and looks at each cluster's first bytes in place: a "." entry makes it a FAT folder, and
// a signature that content detection confirms on a cluster no known file claims makes it the start
// of a file, sized by its content. Detection runs on the reading threads (CRawBlockDetector); what
// depends on the order of the volume (sizing, the lists) runs here. Tests the cancel flag at every
// cluster.
//
// It may run on a thread of its own while the fast pass still walks the same disk. Until that pass
// has ended, the folders it walks are not known and only some of the clusters it claims are: a
// cluster claimed already is passed over, and what else passes the tests of the cluster's own bytes
// is kept aside (files typed and sized from the blocks as they come). Once the fast pass has ended, the
// folders it walked and the files it claimed are dropped from that. Files stay where they were
// appended while the pass runs; the ones dropped leave the list only at its end. Only what is kept
// counts as found.
class CRawClusterPass
{
public:
    // Takes the disk's handle and geometry; the disk itself, which the fast pass uses meanwhile, is
    // not touched again. visitedFolders: the folders the fast pass walked, passed over.
    CRawClusterPass(CSearchEngine& engine, const CLogicalDisk& disk, const CClusterMarks& visitedFolders);

    // False when the buffers cannot be had.
    bool Allocate();
    // The progress position follows the cluster number. Without a fast-pass signal the fast pass
    // has ended before; with one, it may still run, and the position is this pass's own (Position)
    // until it ends. Returns once the fast pass has ended or is abandoned.
    void Run(RawPassFindings& findings, const CFastPassSignal* fastPass = nullptr);

    const ClusterGeometry& Geometry() const { return m_geometry; }
    // The cluster the pass is at while the fast pass runs.
    uint64_t Position() const { return m_position.load(std::memory_order_relaxed); }

private:
    struct FoundFolder
    {
        uint32_t Cluster = 0;
        std::array<uint8_t, 32> Entry{};
    };

    // Every cluster; false when the pass stopped (a cancel, or the fast pass abandoned).
    bool Scan(RawPassFindings& findings, const CFastPassSignal* fastPass);
    // named: what detection found at the cluster, if anything.
    void Examine(uint64_t cluster, const uint8_t* bytes, const DetectedCluster* named,
                 RawPassFindings& findings);
    void AddFile(uint64_t cluster, const DetectedCluster& named, RawPassFindings& findings);
    static void LogClusterError(uint64_t cluster);
    // Sizes files[index] through the reader opened at its cluster, now or from blocks to come.
    void Size(std::vector<RawFileRecord>& files, size_t index, CDataReader& reader);
    void AddFolder(const FoundFolder& folder, RawPassFindings& findings);
    // Sorts what was kept aside by what the fast pass found, which has ended.
    void ApplyFastPass(RawPassFindings& findings);
    // Takes the files dropped out of the list and maps the others by their clusters.
    void Settle(RawPassFindings& findings);
    bool IsClaimed(uint64_t cluster) const;

    CSearchEngine& m_engine;
    int m_handle;
    // The disk's log of unreadable runs: the blocks read name each run there once.
    CUnreadableRunLog& m_runLog;
    const CClusterMarks& m_visitedFolders;
    ClusterGeometry m_geometry;
    uint64_t m_clustersPerBlock = 0;
    // Declared before the reader, whose threads use it until the reader has stopped them.
    std::unique_ptr<CRawBlockDetector> m_detector;
    std::unique_ptr<CVolumeBlockReader> m_blocks;
    std::unique_ptr<CReaderWindow> m_window;
    // The block held, which sizing reads from where it can.
    RawBlock m_block;
    // Sizes found files from the blocks read, so that no byte is read again for an end marker.
    CRawFileSizer m_sizes;
    std::atomic<uint64_t> m_position{0};

    // Whether the fast pass had ended when this pass last looked; until then, the folders met and
    // the files found (the first m_unsortedFiles of the list) wait for its findings.
    bool m_fastPassEnded = true;
    std::vector<FoundFolder> m_pendingFolders;
    size_t m_unsortedFiles = 0;
    // Files of the list that the fast pass claimed, by their place in it.
    std::vector<bool> m_claimed;
};
