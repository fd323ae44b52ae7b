// What following a FAT chain costs: sound chains of the lengths a folder walk and a recovery meet
// (1, 8 and 1,000,000 clusters), and chains that come back on themselves (a FAT32 root R -> S -> R and
// a folder A -> B -> C -> B) on a volume of 8,000,000 clusters, which a walk must end at the loop
// rather than at the volume's cluster count. The FAT is held in memory as a loaded volume holds it,
// so the figures are the walk's own; a looping walk logs its loop once, into a log that is not open.
//
//   looping_chain_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "disk/LogicalDisk.h"
#include "filesystems/FatChain.h"
#include "foundation/ByteOrder.h"

namespace {

constexpr uint64_t kVolumeClusters = 8'000'000;
constexpr uint32_t kEndMark = 0x0FFFFFFF;
constexpr uint32_t kStart = 1000;

// A FAT32 volume of kVolumeClusters clusters of 4 KiB whose table holds only what a case links.
class MemoryFat
{
public:
    MemoryFat()
    {
        m_disk.OpenFlag = true;
        m_disk.FatLoaded = true;
        m_disk.FileSystem = FileSystemKind::FAT32;
        m_disk.FatEntryWidth = 4;
        m_disk.SectorsPerCluster = 8;
        m_disk.ClusterCount = kVolumeClusters;
        m_disk.FatCopy1.assign(kVolumeClusters * 4, 0);
    }
    ~MemoryFat() { m_disk.OpenFlag = false; }

    void Link(uint32_t cluster, uint32_t next)
    {
        ondrevo::StoreU32LE(&m_disk.FatCopy1[uint64_t(cluster) * 4], next);
    }
    // clusters consecutive clusters from kStart, the last one linking to last.
    void Chain(uint32_t clusters, uint32_t last)
    {
        for (uint32_t i = 0; i + 1 < clusters; ++i)
            Link(kStart + i, kStart + i + 1);
        Link(kStart + clusters - 1, last);
    }
    CLogicalDisk& Disk() { return m_disk; }

private:
    CLogicalDisk m_disk;
};

void ChainSize(benchmark::State& state, uint32_t clusters, uint32_t last)
{
    MemoryFat fat;
    fat.Chain(clusters, last);
    uint64_t bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = GetFatChainSize(&fat.Disk(), kStart, nullptr));
    state.counters["clusters"] = static_cast<double>(bytes / 4096);
}

// A sound chain: as long as it is, ending in an end mark.
void BM_SoundChainSize(benchmark::State& state)
{
    ChainSize(state, static_cast<uint32_t>(state.range(0)), kEndMark);
}
BENCHMARK(BM_SoundChainSize)->Arg(1)->Arg(8)->Arg(1'000'000);

// R -> S -> R, and A -> B -> C -> B.
void BM_LoopingRootChainSize(benchmark::State& state)
{
    ChainSize(state, 2, kStart);
}
BENCHMARK(BM_LoopingRootChainSize);

void BM_LoopingFolderChainSize(benchmark::State& state)
{
    ChainSize(state, 3, kStart + 1);
}
BENCHMARK(BM_LoopingFolderChainSize);

} // namespace

BENCHMARK_MAIN();
