#include "filesystems/FatChain.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "disk/LogicalDisk.h"
#include "foundation/LogFile.h"
#include "platform/WriteAll.h"

namespace {

// Where the bytes go: false when they could not be placed.
using Sink = std::function<bool(const uint8_t* bytes, uint64_t count, uint64_t offset)>;

struct ClusterCodes
{
    int firstZero;
    int firstOutside;
    int readFailed;
    int lastReadFailed;
};

bool IsCancelled(const std::atomic<int32_t>* cancel)
{
    return cancel != nullptr && cancel->load() != 0;
}

uint64_t ClusterBytes(const CLogicalDisk& disk)
{
    return uint64_t(disk.SectorsPerCluster) * disk.SectorSize;
}

std::unique_ptr<uint8_t[]> ClusterBuffer(const CLogicalDisk& disk)
{
    const uint64_t bytes = ClusterBytes(disk);
    return bytes == 0 ? nullptr : std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
}

// The sectors of one copy that could not be read, as byte ranges of the volume.
class CUnreadableSeen
{
public:
    // runs: as byte ranges of the volume; inOutput: of the bytes copied. Either may be null.
    CUnreadableSeen(std::vector<UnreadableRun>* runs, std::vector<UnreadableRun>* inOutput)
        : m_runs(runs), m_inOutput(inOutput)
    {
        if (m_runs != nullptr)
            m_runs->clear();
        if (m_inOutput != nullptr)
            m_inOutput->clear();
    }

    // Reads one cluster into buffer, to be copied at offset of the output. A cluster that is only
    // partly readable counts as read (zeros stand in for its unreadable sectors, of which those
    // inside its first used bytes are noted); false for any other failure.
    bool Read(CLogicalDisk& disk, uint64_t cluster, uint8_t* buffer, uint64_t used, uint64_t offset)
    {
        std::vector<UnreadableRun> failed;
        const int rc = disk.ReadClusters(cluster, 1, buffer, &failed);
        if (rc == 0)
            return true;
        if (rc != SectorsUnreadable)
            return false;
        const uint64_t start =
            ((cluster - 2) * disk.SectorsPerCluster + disk.FirstDataSector) * disk.SectorSize;
        for (const UnreadableRun& run : failed) {
            if (run.Start >= used)
                continue;
            const uint64_t end = std::min(run.End, used);
            Note(m_runs, {start + run.Start, start + end, run.Error});
            Note(m_inOutput, {offset + run.Start, offset + end, run.Error});
        }
        return true;
    }

    // 0, or kFatSectorsUnreadable when some sector could not be read.
    int Result() const { return m_any ? kFatSectorsUnreadable : 0; }

private:
    void Note(std::vector<UnreadableRun>* runs, const UnreadableRun& run)
    {
        m_any = true;
        if (runs == nullptr)
            return;
        if (!runs->empty() && runs->back().End == run.Start)
            runs->back().End = run.End;
        else
            runs->push_back(run);
    }

    std::vector<UnreadableRun>* m_runs;
    std::vector<UnreadableRun>* m_inOutput;
    bool m_any = false;
};

int CopyClusters(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, const ClusterCodes& codes,
                 const Sink& sink, const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable,
                 std::vector<UnreadableRun>* unreadableInOutput = nullptr)
{
    CUnreadableSeen seen(unreadable, unreadableInOutput);
    if (disk == nullptr)
        return -1;
    if (firstCluster == 0)
        return codes.firstZero;
    if (firstCluster >= disk->ClusterCount)
        return codes.firstOutside;
    const uint64_t clusterBytes = ClusterBytes(*disk);
    const auto buffer = ClusterBuffer(*disk);
    if (!buffer)
        return codes.readFailed;
    const uint64_t count = (uint64_t(size) + clusterBytes - 1) / clusterBytes;
    uint64_t done = 0;
    for (uint64_t cluster = firstCluster;
         cluster < firstCluster + count && cluster < disk->ClusterCount && !IsCancelled(cancel); ++cluster) {
        const bool last = cluster + 1 == firstCluster + count;
        const uint64_t part = last ? size - done : clusterBytes;
        if (!seen.Read(*disk, cluster, buffer.get(), part, done))
            return last ? codes.lastReadFailed : codes.readFailed;
        if (!sink(buffer.get(), part, done))
            return kFatOutputWriteFailed;
        done += part;
    }
    return seen.Result();
}

// The cluster the chain goes on to, or 0 where it ends: a free entry or a link outside the volume.
uint32_t ChainLink(CLogicalDisk& disk, uint32_t cluster)
{
    const uint32_t next = disk.GetNextCluster(cluster);
    return next < disk.ClusterCount ? next : 0;
}

int CopyChain(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, const Sink& sink,
              const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable,
              std::vector<UnreadableRun>* unreadableInOutput = nullptr)
{
    CUnreadableSeen seen(unreadable, unreadableInOutput);
    if (disk == nullptr)
        return -1;
    const uint64_t clusterBytes = ClusterBytes(*disk);
    const auto buffer = ClusterBuffer(*disk);
    if (!buffer)
        return -2;
    const uint64_t clusters =
        CountFatChainClusters(disk, firstCluster, (uint64_t(size) + clusterBytes - 1) / clusterBytes, cancel);
    uint64_t done = 0;
    uint32_t cluster = firstCluster;
    for (uint64_t step = 0; step < clusters && done < size && !IsCancelled(cancel); ++step) {
        if (step > 0)
            cluster = ChainLink(*disk, cluster);
        const bool whole = size - done >= clusterBytes;
        const uint64_t part = whole ? clusterBytes : size - done;
        if (!seen.Read(*disk, cluster, buffer.get(), part, done))
            return whole ? -2 : -3;
        if (!sink(buffer.get(), part, done))
            return kFatOutputWriteFailed;
        done += part;
    }
    return seen.Result();
}

Sink FileSink(int outputHandle)
{
    return [outputHandle](const uint8_t* bytes, uint64_t count, uint64_t) {
        return ondrevo::platform::WriteAll(outputHandle, bytes, count);
    };
}

Sink MemorySink(uint8_t* destination)
{
    return [destination](const uint8_t* bytes, uint64_t count, uint64_t offset) {
        std::memcpy(destination + offset, bytes, count);
        return true;
    };
}

bool IsFat32(const CLogicalDisk* disk)
{
    return disk != nullptr && disk->FatEntryWidth == 4;
}

} // namespace

int WriteFatClusters(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, int outputHandle,
                     const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable)
{
    const ClusterCodes codes = IsFat32(disk) ? ClusterCodes{4, -3, -2, -3} : ClusterCodes{4, -3, -5, -4};
    return CopyClusters(disk, firstCluster, size, codes, FileSink(outputHandle), cancel, unreadable);
}

int ReadFatClusters(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, uint8_t* destination,
                    const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable,
                    std::vector<UnreadableRun>* unreadableInDestination)
{
    const ClusterCodes codes = IsFat32(disk) ? ClusterCodes{-2, -3, -4, -5} : ClusterCodes{-2, -3, -5, -4};
    return CopyClusters(disk, firstCluster, size, codes, MemorySink(destination), cancel, unreadable,
                        unreadableInDestination);
}

uint64_t CountFatChainClusters(CLogicalDisk* disk, uint32_t firstCluster, uint64_t limit,
                               const std::atomic<int32_t>* cancel)
{
    if (disk == nullptr || firstCluster == 0 || firstCluster >= disk->ClusterCount || limit == 0)
        return 0;
    // No chain holds more clusters than the volume.
    limit = std::min<uint64_t>(limit, disk->ClusterCount);
    // Brent's cycle search: the walk ahead is waited for at the cluster it stood on after 1, 3, 7,
    // 15, ... steps; a chain that comes back meets the one waiting within about four times the
    // clusters it holds. A chain that has neither ended nor come back by then holds more than limit.
    const uint64_t mostSteps = 4 * limit + 4;
    uint32_t waiting = firstCluster;
    uint32_t ahead = firstCluster;
    uint64_t steps = 0; // clusters passed before the one ahead
    uint64_t stride = 1;
    uint64_t sinceWait = 0;
    for (;;) {
        if (IsCancelled(cancel))
            return 0;
        const uint32_t next = ChainLink(*disk, ahead);
        if (next == 0)
            return std::min(steps + 1, limit);
        if (steps + 1 >= mostSteps)
            return limit;
        ahead = next;
        ++steps;
        ++sinceWait;
        if (ahead == waiting)
            break;
        if (sinceWait == stride) {
            waiting = ahead;
            stride *= 2;
            sinceWait = 0;
        }
    }
    // The loop is sinceWait clusters long. Two walks that far apart meet at its first cluster, and
    // the clusters before that meeting and the loop's own are the chain's.
    const uint64_t loopLength = sinceWait;
    uint32_t behind = firstCluster;
    ahead = firstCluster;
    for (uint64_t step = 0; step < loopLength; ++step)
        ahead = ChainLink(*disk, ahead);
    uint64_t beforeLoop = 0;
    for (; behind != ahead && !IsCancelled(cancel); ++beforeLoop) {
        behind = ChainLink(*disk, behind);
        ahead = ChainLink(*disk, ahead);
    }
    if (IsCancelled(cancel))
        return 0;
    const uint64_t clusters = beforeLoop + loopLength;
    if (clusters >= limit)
        return limit;
    theLog.Printf(
        "The cluster chain from cluster %u comes back to cluster %u after %llu clusters; it ends there",
        firstCluster, behind, static_cast<unsigned long long>(clusters));
    return clusters;
}

uint32_t GetFatChainSize(CLogicalDisk* disk, uint32_t firstCluster, const std::atomic<int32_t>* cancel)
{
    if (disk == nullptr)
        return 0;
    const uint64_t count = CountFatChainClusters(disk, firstCluster, disk->ClusterCount, cancel);
    return static_cast<uint32_t>(std::min<uint64_t>(count * ClusterBytes(*disk), 0xFFFFFFFF));
}

int WriteFatChain(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, int outputHandle,
                  const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable)
{
    return CopyChain(disk, firstCluster, size, FileSink(outputHandle), cancel, unreadable);
}

int ReadFatChain(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, uint8_t* destination,
                 const std::atomic<int32_t>* cancel, std::vector<UnreadableRun>* unreadable,
                 std::vector<UnreadableRun>* unreadableInDestination)
{
    return CopyChain(disk, firstCluster, size, MemorySink(destination), cancel, unreadable,
                     unreadableInDestination);
}
