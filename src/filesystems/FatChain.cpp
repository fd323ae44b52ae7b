#include "filesystems/FatChain.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "disk/LogicalDisk.h"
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

int CopyClusters(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, const ClusterCodes& codes,
                 const Sink& sink, const std::atomic<int32_t>* cancel)
{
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
        if (disk->ReadClusters(cluster, 1, buffer.get()) != 0)
            return last ? codes.lastReadFailed : codes.readFailed;
        const uint64_t part = last ? size - done : clusterBytes;
        if (!sink(buffer.get(), part, done))
            return kFatOutputWriteFailed;
        done += part;
    }
    return 0;
}

int CopyChain(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, const Sink& sink,
              const std::atomic<int32_t>* cancel)
{
    if (disk == nullptr)
        return -1;
    const uint64_t clusterBytes = ClusterBytes(*disk);
    const auto buffer = ClusterBuffer(*disk);
    if (!buffer)
        return -2;
    uint64_t done = 0;
    uint64_t steps = 0;
    // A chain visits each cluster at most once, so a walk longer than the volume is a loop.
    for (uint32_t cluster = firstCluster; cluster != 0 && cluster < disk->ClusterCount && done < size &&
                                          steps < disk->ClusterCount && !IsCancelled(cancel);
         cluster = disk->GetNextCluster(cluster), ++steps) {
        const bool whole = size - done >= clusterBytes;
        if (disk->ReadClusters(cluster, 1, buffer.get()) != 0)
            return whole ? -2 : -3;
        const uint64_t part = whole ? clusterBytes : size - done;
        if (!sink(buffer.get(), part, done))
            return kFatOutputWriteFailed;
        done += part;
    }
    return 0;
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
                     const std::atomic<int32_t>* cancel)
{
    const ClusterCodes codes = IsFat32(disk) ? ClusterCodes{4, -3, -2, -3} : ClusterCodes{4, -3, -5, -4};
    return CopyClusters(disk, firstCluster, size, codes, FileSink(outputHandle), cancel);
}

int ReadFatClusters(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, uint8_t* destination,
                    const std::atomic<int32_t>* cancel)
{
    const ClusterCodes codes = IsFat32(disk) ? ClusterCodes{-2, -3, -4, -5} : ClusterCodes{-2, -3, -5, -4};
    return CopyClusters(disk, firstCluster, size, codes, MemorySink(destination), cancel);
}

uint32_t GetFatChainSize(CLogicalDisk* disk, uint32_t firstCluster, const std::atomic<int32_t>* cancel)
{
    if (disk == nullptr || firstCluster == 0 || firstCluster >= disk->ClusterCount)
        return 0;
    uint64_t count = 0;
    for (uint32_t cluster = firstCluster;
         cluster != 0 && cluster < disk->ClusterCount && count < disk->ClusterCount;
         cluster = disk->GetNextCluster(cluster)) {
        if (IsCancelled(cancel))
            return 0;
        ++count;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(count * ClusterBytes(*disk), 0xFFFFFFFF));
}

int WriteFatChain(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, int outputHandle,
                  const std::atomic<int32_t>* cancel)
{
    return CopyChain(disk, firstCluster, size, FileSink(outputHandle), cancel);
}

int ReadFatChain(CLogicalDisk* disk, uint32_t firstCluster, uint32_t size, uint8_t* destination,
                 const std::atomic<int32_t>* cancel)
{
    return CopyChain(disk, firstCluster, size, MemorySink(destination), cancel);
}
