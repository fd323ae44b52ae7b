// Throughput of the byte reader on the two paths the searches lean on: small value reads from a
// memory block (content detection) and a cluster-by-cluster walk through a 512 KiB window over a
// file (the raw passes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "filesystems/DataReader.h"

namespace {

void MemoryReadU32(benchmark::State& state)
{
    std::vector<uint8_t> block(16 << 20, 0x5A);
    CDataReader reader;
    reader.OpenMemory(block.data(), block.size());
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint64_t p = 0; p < block.size(); p += 4)
            sum += reader.ReadU32(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(MemoryReadU32);

void HandleClusterWalk(benchmark::State& state)
{
    constexpr uint64_t kSize = 64 << 20;
    constexpr uint64_t kCluster = 4096;
    std::string path = (std::filesystem::temp_directory_path() / "ondrevo-reader-bench-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0 || ftruncate(fd, kSize) != 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    unlink(path.c_str());
    std::vector<uint8_t> window(512 << 10);
    CDataReader reader;
    reader.OpenHandle(fd, window.data(), static_cast<uint32_t>(window.size()));
    for (auto _ : state) {
        reader.SetView(0, 0x4000000, kSize);
        uint32_t sum = 0;
        for (uint64_t cluster = 0; cluster * kCluster < kSize; ++cluster) {
            reader.SetStart(cluster * kCluster);
            sum += reader.ReadU32(0) + reader.ReadU16(0x1FE) + reader.ReadU8(11);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    close(fd);
}
BENCHMARK(HandleClusterWalk)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
