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

// A file of size bytes (a pattern, or zeros) that is gone from its folder already; -1 when none.
int TemporaryFile(uint64_t size, bool patterned)
{
    std::string path = (std::filesystem::temp_directory_path() / "ondrevo-reader-bench-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return -1;
    unlink(path.c_str());
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return -1;
    }
    if (patterned) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
        if (pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

void HandleClusterWalk(benchmark::State& state)
{
    constexpr uint64_t kSize = 64 << 20;
    constexpr uint64_t kCluster = 4096;
    const int fd = TemporaryFile(kSize, false);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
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

// Walks through the window the size rules make: every byte one at a time (the picture decoders), and
// many readers, one per header, that each read their own first bytes and then a few at one place far
// on (the walks of a raw pass that meet there), through a window of their own each (0) or one window
// shared by all of them (1).
void HandleByteWalk(benchmark::State& state)
{
    constexpr uint64_t kSize = 16 << 20;
    const int fd = TemporaryFile(kSize, true);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::vector<uint8_t> window(512 << 10);
    for (auto _ : state) {
        CDataReader reader;
        reader.OpenHandle(fd, window.data(), static_cast<uint32_t>(window.size()));
        reader.SetView(0, kSize, kSize);
        uint32_t sum = 0;
        for (uint64_t p = 0; p < kSize; ++p)
            sum += reader.ReadU8(p);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    close(fd);
}
BENCHMARK(HandleByteWalk)->Unit(benchmark::kMillisecond);

void HeadersMeetingFarOn(benchmark::State& state)
{
    constexpr uint64_t kSize = 16 << 20;
    constexpr uint64_t kHeaders = kSize / 2 / 512;
    const int fd = TemporaryFile(kSize, false);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const bool shared = state.range(0) != 0;
    CReaderWindow sharedWindow(512 << 10);
    std::vector<uint8_t> window(512 << 10);
    for (auto _ : state) {
        sharedWindow.Forget();
        uint32_t sum = 0;
        for (uint64_t header = 0; header < kHeaders; ++header) {
            CDataReader reader;
            if (shared)
                reader.OpenHandle(fd, sharedWindow);
            else
                reader.OpenHandle(fd, window.data(), static_cast<uint32_t>(window.size()));
            reader.SetView(header * 512, 0x4000000, kSize);
            sum += reader.ReadU32(0) + reader.ReadU16(6);
            sum += reader.ReadU32(kSize / 2 + 100 - header * 512);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kHeaders));
    close(fd);
}
BENCHMARK(HeadersMeetingFarOn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
