#include "engine/complete/RawClusterPass.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

#include "disk/LogicalDisk.h"
#include "engine/ClusterMarks.h"
#include "engine/SearchEngine.h"
#include "filesystems/DataReader.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileType.h"
#include "foundation/LogFile.h"

namespace {

// Clusters are read in blocks of about this size, whole clusters each. Blocks this small stay in the
// processor's cache between the read that fills them and the examiner: 4 MiB ones came out slower.
constexpr uint64_t BlockBytes = 1 << 20;
// Each block carries the bytes after its last cluster that the signature test looks at.
constexpr uint64_t BlockTail = (MayDetectFileTypeBytes + 511) / 512 * 512;

bool FitsBitmaps(uint64_t cluster)
{
    return cluster <= UINT32_MAX;
}

} // namespace

CRawClusterPass::CRawClusterPass(CSearchEngine& engine, const CLogicalDisk& disk,
                                 const CClusterMarks& visitedFolders)
    : m_engine(engine), m_handle(disk.GetHandle()), m_runLog(disk.UnreadableRuns()),
      m_visitedFolders(visitedFolders), m_geometry(ClusterGeometry::Of(disk)),
      m_sizes(m_handle, m_geometry.VolumeBytes)
{
}

bool CRawClusterPass::Allocate()
{
    if (m_geometry.ClusterBytes == 0 || m_blocks)
        return true;
    m_clustersPerBlock = std::max<uint64_t>(1, BlockBytes / m_geometry.ClusterBytes);
    try {
        m_blocks = std::make_unique<CVolumeBlockReader>(
            m_handle, m_geometry.VolumeBytes, m_clustersPerBlock * m_geometry.ClusterBytes + BlockTail,
            CDataReader::kFiller, CVolumeBlockReader::ReadingThreadsForMachine(), &m_runLog,
            &m_engine.Progress.CancelFlag);
        if (m_blocks->Allocate()) {
            m_detector = std::make_unique<CRawBlockDetector>(m_handle, m_geometry, m_clustersPerBlock,
                                                             m_engine.Progress);
            m_detector->Allocate(m_blocks->SlotCount());
            m_window = CRawBlockDetector::NewWindow();
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    m_blocks.reset();
    m_detector.reset();
    m_window.reset();
    return false;
}

void CRawClusterPass::Run(RawPassFindings& findings, const CFastPassSignal* fastPass)
{
    m_fastPassEnded = fastPass == nullptr;
    // A pass that ends first waits for the fast pass's findings to sort its own.
    const bool scanned = Scan(findings, fastPass);
    if (scanned && !m_fastPassEnded && fastPass->Wait() == CFastPassSignal::State::Ended)
        ApplyFastPass(findings);
    // The files still waiting for blocks that did not come are sized by reading; a stopped pass's
    // files are not reported, and their sizes do not matter.
    if (scanned && m_fastPassEnded)
        m_sizes.Finish(findings.Files);
    // What still waits for the fast pass belongs to a search that stopped: none of it is kept.
    if (!m_fastPassEnded) {
        m_pendingFolders.clear();
        m_claimed.assign(m_unsortedFiles, true);
    }
    Settle(findings);
}

bool CRawClusterPass::Scan(RawPassFindings& findings, const CFastPassSignal* fastPass)
{
    if (!m_blocks || m_geometry.Count() == 0)
        return true;
    SearchProgress& progress = m_engine.Progress;
    const bool debug = theLog.IsDebugMode();
    // Each block holds whole clusters and the bytes after its last one that the signature test
    // looks at. What cannot be read, and whatever lies past the volume, reads as the data reader's
    // filler, as content detection would see it.
    const uint64_t stride = m_clustersPerBlock * m_geometry.ClusterBytes;
    m_blocks->Start(m_geometry.ByteOf(m_geometry.First), stride, stride + BlockTail,
                    (m_geometry.Count() + m_clustersPerBlock - 1) / m_clustersPerBlock, m_detector.get());
    for (uint64_t cluster = m_geometry.First; cluster < m_geometry.End;) {
        if (fastPass != nullptr) {
            const CFastPassSignal::State state = fastPass->Get();
            if (state == CFastPassSignal::State::Abandoned)
                return false;
            if (!m_fastPassEnded && state == CFastPassSignal::State::Ended)
                ApplyFastPass(findings);
        }
        const uint64_t clusters = std::min(m_clustersPerBlock, m_geometry.End - cluster);
        const uint8_t* block = m_blocks->Next();
        if (block == nullptr)
            return true;
        m_block = {block, m_geometry.ByteOf(cluster), m_blocks->KnownBytes()};
        m_sizes.Take(findings.Files, m_block.Start, block, m_block.Known, m_block.Start + stride,
                     cluster + clusters < m_geometry.End);
        if (m_engine.RawPassBlockTaken)
            m_engine.RawPassBlockTaken(m_block.Start, clusters * m_geometry.ClusterBytes);

        const std::vector<DetectedCluster>& detected = m_detector->Detected(m_blocks->Slot());
        auto named = detected.begin();
        for (uint64_t i = 0; i < clusters; ++i, ++cluster) {
            if (progress.IsCancelled())
                return false;
            // Read by the interface only for display: no ordering needed. The fast pass shows its
            // own position while it runs.
            (m_fastPassEnded ? progress.Position : m_position).store(cluster, std::memory_order_relaxed);
            if (debug)
                theLog.Printf("Cluster #%llu", static_cast<unsigned long long>(cluster));
            const DetectedCluster* at = nullptr;
            if (named != detected.end() && named->Index == i)
                at = &*named++;
            try {
                Examine(cluster, block + i * m_geometry.ClusterBytes, at, findings);
            } catch (...) {
                LogClusterError(cluster);
            }
        }
    }
    return true;
}

void CRawClusterPass::Examine(uint64_t cluster, const uint8_t* bytes, const DetectedCluster* named,
                              RawPassFindings& findings)
{
    if (CRawBlockDetector::IsFolderStart(bytes)) {
        // Folder clusters are 32-bit numbers; the walk of the live tree has seen the visited ones.
        // Their marks are made by the walk itself, and not looked at before it has ended.
        if (!FitsBitmaps(cluster) ||
            (m_fastPassEnded && m_visitedFolders.IsMarked(static_cast<uint32_t>(cluster))))
            return;
        // While the walk runs, whether it visits this folder is not known yet.
        FoundFolder folder{static_cast<uint32_t>(cluster), {}};
        std::copy_n(bytes, folder.Entry.size(), folder.Entry.begin());
        if (m_fastPassEnded)
            AddFolder(folder, findings);
        else
            m_pendingFolders.push_back(folder);
        return;
    }
    // A cluster that a known file claims is not reported whatever it holds. The fast pass claims
    // clusters as it goes and takes no claim back: one claimed already is passed over at once, even
    // while it runs; one not claimed yet is kept aside and sorted out once it has ended.
    if (named == nullptr || IsClaimed(cluster))
        return;
    if (named->Failed)
        LogClusterError(cluster);
    else
        AddFile(cluster, *named, findings);
}

bool CRawClusterPass::IsClaimed(uint64_t cluster) const
{
    return FitsBitmaps(cluster) && m_engine.ClaimedClusters.IsMarked(static_cast<uint32_t>(cluster));
}

void CRawClusterPass::AddFolder(const FoundFolder& folder, RawPassFindings& findings)
{
    SearchProgress& progress = m_engine.Progress;
    findings.FolderEntries.push_back(folder.Entry);
    findings.FolderClusters.push_back(folder.Cluster);
    progress.FatFoldersFound = static_cast<uint32_t>(findings.FolderClusters.size());
    ++progress.FoldersFound;
    if (theLog.IsDebugMode()) {
        theLog.Indent();
        theLog.Printf("FAT folder");
        theLog.Unindent();
    }
}

void CRawClusterPass::AddFile(uint64_t cluster, const DetectedCluster& named, RawPassFindings& findings)
{
    if (theLog.IsDebugMode()) {
        theLog.Indent();
        theLog.PrintfW(L"File type: %ls", named.Type->Description.c_str());
        theLog.Unindent();
    }
    RawFileRecord file;
    file.Position = cluster;
    file.Type = named.Type;
    file.Extension = named.Extension;
    // A file the fast pass may yet claim is sized all the same, from the blocks as they come: only
    // the stream is searched for it, and once the fast pass has ended a claimed one is dropped.
    // Sized later, its end marker would be searched for by reading the volume again.
    findings.Files.push_back(std::move(file));
    CDataReader reader;
    CRawBlockDetector::OpenAt(reader, m_handle, m_geometry, m_block, cluster, *m_window);
    reader.SetLittleEndian(named.LittleEndian);
    Size(findings.Files, findings.Files.size() - 1, reader);
    if (m_fastPassEnded)
        ++m_engine.Progress.FilesFound;
    else
        m_unsortedFiles = findings.Files.size();
}

void CRawClusterPass::LogClusterError(uint64_t cluster)
{
    theLog.Printf("Internal error: cluster number %llu", static_cast<unsigned long long>(cluster));
}

void CRawClusterPass::Size(std::vector<RawFileRecord>& files, size_t index, CDataReader& reader)
{
    // Recovery copies whole clusters up to the volume's last one.
    const uint64_t bytesToEnd = (m_geometry.End - files[index].Position) * m_geometry.ClusterBytes;
    m_sizes.Size(files, index, reader, m_engine.Progress.DefaultSizeOfDeletedFileMB.load() * 1048576u,
                 bytesToEnd);
}

void CRawClusterPass::ApplyFastPass(RawPassFindings& findings)
{
    m_fastPassEnded = true;
    for (const FoundFolder& folder : m_pendingFolders)
        if (!m_visitedFolders.IsMarked(folder.Cluster))
            AddFolder(folder, findings);
    m_pendingFolders.clear();
    m_claimed.assign(m_unsortedFiles, false);
    for (size_t i = 0; i < m_unsortedFiles; ++i) {
        m_claimed[i] = IsClaimed(findings.Files[i].Position);
        if (!m_claimed[i])
            ++m_engine.Progress.FilesFound;
    }
    m_sizes.Forget(m_claimed);
}

void CRawClusterPass::Settle(RawPassFindings& findings)
{
    std::vector<RawFileRecord>& files = findings.Files;
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i < m_claimed.size() && m_claimed[i])
            continue;
        if (kept != i)
            files[kept] = std::move(files[i]);
        ++kept;
    }
    files.erase(files.begin() + static_cast<std::ptrdiff_t>(kept), files.end());
    m_claimed.clear();
    m_unsortedFiles = 0;
    findings.FileMap.clear();
    for (size_t i = 0; i < files.size(); ++i)
        findings.FileMap[files[i].Position] = static_cast<uint32_t>(i + 1);
}
