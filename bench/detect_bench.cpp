// Content detection and size from content over a mix of sample files and over random clusters, as
// a search's type step and a Complete Search's cluster scan run them. Items are files or clusters.
#include "filesystems/DataReader.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// Every file of the project's samples and, when present, of the shared real-world samples, each
// followed by 64 KiB of other data as a raw scan sees it.
const std::vector<std::vector<uint8_t>>& SampleMix()
{
    static const std::vector<std::vector<uint8_t>> mix = [] {
        std::vector<std::vector<uint8_t>> files;
        const fs::path source = fs::path(ONDREVO_SOURCE_DIR);
        const fs::path folders[] = {source / "tests/fixtures/formats/samples",
                                    fs::path(ONDREVO_TESTDATA_DIR) / "formats"};
        const std::vector<uint8_t> trailer = RandomBytes(64 << 10, 7);
        for (const fs::path& folder : folders) {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
                 it.increment(ec)) {
                if (!it->is_regular_file() || it->file_size() > (16u << 20) ||
                    it->path().extension() == ".exp" || it->path().extension() == ".txt")
                    continue;
                std::vector<uint8_t> bytes = ReadBytes(it->path());
                bytes.insert(bytes.end(), trailer.begin(), trailer.end());
                files.push_back(std::move(bytes));
            }
        }
        return files;
    }();
    return mix;
}

void DetectTypeOfSamples(benchmark::State& state)
{
    const auto& files = SampleMix();
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& file : files) {
            CDataReader reader;
            reader.OpenMemory(file.data(), file.size());
            benchmark::DoNotOptimize(DetectFileType(reader));
        }
    }
    for (const auto& file : files)
        bytes += static_cast<int64_t>(file.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(DetectTypeOfSamples);

void DetectSizeOfSamples(benchmark::State& state)
{
    const auto& files = SampleMix();
    // The types as detection gives them; files it cannot place are left out.
    std::vector<std::pair<const std::vector<uint8_t>*, const FileType*>> typed;
    for (const auto& file : files) {
        CDataReader reader;
        reader.OpenMemory(file.data(), file.size());
        if (const FileType* type = theFileTypes.TypeOf(DetectFileType(reader)))
            typed.emplace_back(&file, type);
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& [file, type] : typed) {
            CDataReader reader;
            reader.OpenMemory(file->data(), file->size());
            benchmark::DoNotOptimize(DetectFileSize(*type, reader));
        }
    }
    for (const auto& [file, type] : typed)
        bytes += static_cast<int64_t>(file->size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(typed.size()));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["files"] = static_cast<double>(typed.size());
}
BENCHMARK(DetectSizeOfSamples);

// A Complete Search's cluster step: type every cluster by content, and size what detection places.
void DetectRandomClusters(benchmark::State& state)
{
    const size_t clusterSize = static_cast<size_t>(state.range(0));
    const size_t clusters = 2048;
    const std::vector<uint8_t> data = RandomBytes(clusterSize * clusters, 11);
    for (auto _ : state) {
        for (size_t i = 0; i < clusters; ++i) {
            CDataReader reader;
            reader.OpenMemory(data.data() + i * clusterSize, clusterSize);
            const FileType* type = nullptr;
            std::wstring extension;
            theFileTypes.DetectType(reader, &type, &extension);
            if (type)
                benchmark::DoNotOptimize(DetectFileSize(*type, reader));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(clusters));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(DetectRandomClusters)->Arg(512)->Arg(4096)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
