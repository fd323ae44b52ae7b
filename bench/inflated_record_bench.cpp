// Records whose attribute lists claim far more than they hold, and a disk that fails everywhere.
//
//   bench/make-inflated-lists IMAGE && inflated_record_bench IMAGE
//
// 1. Every record of IMAGE's $MFT (1,000 of them with a $ATTRIBUTE_LIST whose allocated size claims
//    256 MiB) parsed with its list twice, as the NTFS scan and then a typing thread parse it.
// 2. A 256 MiB volume whose every sector fails, read in 1 MiB blocks as the raw pass reads it, beside
//    one read per block (what the pass cost before it read a failed block again around its failures).
// 3. IMAGE's $MFT records read one by one through the record cache while the volume fails everywhere.
// Each step's best time of three runs and the failed reads it made; last line: key=value figures with
// the process's peak memory.
#include "BenchMeasures.h"
#include "disk/LogicalDisk.h"
#include "engine/complete/VolumeBlockReader.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/UniqueFd.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kRuns = 3;
constexpr uint64_t kBlock = 1 << 20;

std::atomic<uint64_t> g_failedReads{0};

uint64_t FailEverything(int, uint64_t, uint64_t)
{
    ++g_failedReads;
    return 0;
}

bool OpenVolume(const fs::path& image, CLogicalDisk& disk)
{
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = image.wstring();
    return disk.Open(source) == 0 && disk.GetFileSystem() == FileSystemKind::NTFS && disk.OpenMFTFile() > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE (written by bench/make-inflated-lists)\n", argv[0]);
        return 2;
    }
    const fs::path image = argv[1];
    // The failed reads log a line each, as in a search: they go where a search's log goes.
    const fs::path logPath = fs::temp_directory_path() / ("inflated-" + std::to_string(getpid()) + ".log");
    theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d");

    CLogicalDisk disk;
    if (!OpenVolume(image, disk)) {
        std::fprintf(stderr, "cannot open %s as NTFS\n", image.c_str());
        return 1;
    }
    std::vector<uint8_t> raw(disk.MftRecordSize);
    uint64_t withLists = 0;
    const double parseMs = BestMs(kRuns, [&] {
        withLists = 0;
        CMFTEntry scan(&disk);
        CMFTEntry typing(&disk);
        for (uint64_t number = 0; number < disk.MftRecordCount; ++number) {
            if (disk.ReadMFTEntry(raw.data(), number, true) != 0)
                continue;
            if (scan.Parse(raw.data(), number, false) == 0 && typing.Parse(raw.data(), number, false) == 0)
                for (const MftAttribute& attribute : scan.Attributes())
                    withLists += attribute.Type == AttrAttributeList;
        }
    });
    std::printf("parse: %llu records, %llu with a list, twice each: %.1f ms\n",
                static_cast<unsigned long long>(disk.MftRecordCount),
                static_cast<unsigned long long>(withLists), parseMs);

    // A volume of 256 MiB whose reads all fail.
    const fs::path failing = fs::temp_directory_path() / ("failing-" + std::to_string(getpid()) + ".img");
    fs::resize_file((std::fclose(std::fopen(failing.c_str(), "wb")), failing), 256 * kBlock);
    ondrevo::platform::CUniqueFd handle = ondrevo::platform::OpenSourceReadOnly(failing);
    ondrevo::platform::SetReadFilter(&FailEverything);
    g_failedReads = 0;
    const double plainMs = BestMs(kRuns, [&] {
        std::vector<uint8_t> block(kBlock);
        for (uint64_t k = 0; k < 256; ++k)
            if (ondrevo::platform::ReadAt(handle.Get(), k * kBlock, block.data(), kBlock) != kBlock)
                std::fill(block.begin(), block.end(), 0xF6);
    });
    const uint64_t plainReads = g_failedReads / kRuns;
    g_failedReads = 0;
    const double blocksMs = BestMs(kRuns, [&] {
        CVolumeBlockReader reader(handle.Get(), 256 * kBlock, kBlock, 0xF6);
        if (!reader.Allocate())
            return;
        reader.Start(0, kBlock, kBlock, 256);
        while (reader.Next() != nullptr) {
        }
    });
    const uint64_t blockReads = g_failedReads / kRuns;
    std::printf("failing volume, 256 MiB: one read per block %.1f ms (%llu failed reads), "
                "read around failures %.1f ms (%llu failed reads)\n",
                plainMs, static_cast<unsigned long long>(plainReads), blocksMs,
                static_cast<unsigned long long>(blockReads));

    g_failedReads = 0;
    uint64_t unreadable = 0;
    const double mftMs = BestMs(kRuns, [&] {
        CLogicalDisk again;
        ondrevo::platform::SetReadFilter(nullptr);
        const bool opened = OpenVolume(image, again);
        ondrevo::platform::SetReadFilter(&FailEverything);
        unreadable = 0;
        for (uint64_t number = 0; opened && number < again.MftRecordCount; ++number)
            unreadable += again.ReadMFTEntry(raw.data(), number, true) != 0;
    });
    const uint64_t mftReads = g_failedReads / kRuns;
    ondrevo::platform::SetReadFilter(nullptr);
    std::printf("failing $MFT: %llu records unreadable, %.1f ms (%llu failed reads)\n",
                static_cast<unsigned long long>(unreadable), mftMs,
                static_cast<unsigned long long>(mftReads));

    theLog.Close();
    fs::remove(logPath);
    fs::remove(failing);
    std::printf("parse_ms=%.1f failing_plain_ms=%.1f failing_plain_reads=%llu failing_blocks_ms=%.1f "
                "failing_blocks_reads=%llu failing_mft_ms=%.1f failing_mft_reads=%llu peak_rss_mib=%.1f\n",
                parseMs, plainMs, static_cast<unsigned long long>(plainReads), blocksMs,
                static_cast<unsigned long long>(blockReads), mftMs, static_cast<unsigned long long>(mftReads),
                PeakRssMiB());
    return 0;
}
