// Reads and parses every record of a large MFT the way the NTFS Fast Search does: one record after
// another through CLogicalDisk::ReadMFTEntry's cache, each parsed by one reused CMFTEntry, deleted
// ones asked for their name, parent, times and size. Reports records per second.
//
// The volume is written once into the working folder: a boot sector and an $MFT of 131,072
// records of 1 KiB (files with Win32 and DOS names, non-resident data, every tenth a folder,
// every seventh deleted).

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "../tests/filesystems/NtfsRecordBuilder.h"
#include "disk/LogicalDisk.h"
#include "filesystems/MFTEntry.h"
#include "foundation/ByteOrder.h"

namespace {

using ondrevo::test::CNtfsRecordBuilder;

// 131,072 records of 1 KiB make an $MFT of 128 MiB, or 32,768 clusters of 4 KiB.
constexpr uint64_t RecordCount = 131072;
constexpr uint32_t ClusterSize = 4096;
// The $MFT starts at cluster 4, byte 16,384; the boot sector below names the same cluster.
constexpr uint64_t MftCluster = 4;

// Builds record number's bytes: a standard information block, a DOS and a Win32 name whose parent
// is record 5 to 68, then data that depends on the number.
std::vector<uint8_t> MakeRecord(uint64_t number)
{
    // Records 0 to 16 are never deleted; from 21 on, every seventh is, so a full pass should meet
    // 18,722 deleted records.
    bool deleted = number > 16 && number % 7 == 0;
    CNtfsRecordBuilder builder(1024, deleted ? 0 : 1);
    builder.AddResident(AttrStandardInformation,
                        CNtfsRecordBuilder::StandardInformation(0x01D5000000000000 + number,
                                                                0x01D6000000000000, 0x01D7000000000000));
    std::u16string name = u"document number " + std::u16string(1, static_cast<char16_t>(u'A' + number % 26)) +
                          u" of the benchmark volume.txt";
    builder.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(u"DOCUME~1.TXT", 2, 5 + number % 64));
    builder.AddResident(AttrFileName, CNtfsRecordBuilder::FileName(name, 1, 5 + number % 64));
    if (number == 0) {
        // 32,768 clusters, which fits the two length bytes of the 0x32 run header; its three
        // offset bytes hold cluster 4.
        uint64_t clusters = RecordCount * 1024 / ClusterSize;
        std::vector<uint8_t> runs = {0x32,
                                     static_cast<uint8_t>(clusters),
                                     static_cast<uint8_t>(clusters >> 8),
                                     static_cast<uint8_t>(MftCluster),
                                     0,
                                     0,
                                     0};
        builder.AddNonResident(AttrData, runs, RecordCount * 1024, RecordCount * 1024);
    } else if (number % 10 == 0) {
        builder.AddResident(AttrIndexRoot, std::vector<uint8_t>(0x30, 0), u"$I30");
    } else {
        // Two runs, 8 clusters and then 4, 12 in all; the data size of 49,052 bytes stays 100
        // short of the 49,152 allocated.
        std::vector<uint8_t> runs = {0x21, 0x08, 0x34, 0x12, 0x11, 0x04, 0x40, 0x00};
        builder.AddNonResident(AttrData, runs, 12 * ClusterSize - 100, 12 * ClusterSize);
    }
    return builder.Build();
}

// Writes the image once and reuses it while its size still matches: 40,964 clusters, 167,788,544
// bytes.
std::filesystem::path BenchVolume()
{
    std::filesystem::path path = std::filesystem::current_path() / "mft-bench-volume.img";
    uint64_t mftBytes = RecordCount * 1024;
    uint64_t totalClusters = MftCluster + mftBytes / ClusterSize + 0x2000;
    // A run cut short leaves a smaller file, which fails this check and is written again.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) == totalClusters * ClusterSize)
        return path;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> boot(512, 0);
    std::memcpy(&boot[3], "NTFS    ", 8);
    ondrevo::StoreU16LE(&boot[0x0B], 512);
    boot[0x0D] = ClusterSize / 512;
    // 40,964 clusters of 8 sectors is 327,712 sectors; one fewer is stored here.
    ondrevo::StoreU64LE(&boot[0x28], totalClusters * (ClusterSize / 512) - 1);
    ondrevo::StoreU64LE(&boot[0x30], MftCluster);
    ondrevo::StoreU64LE(&boot[0x38], 2);
    // As a signed byte, 0xF6 is -10, so a record is 2^10 = 1,024 bytes, matching the records
    // written below.
    boot[0x40] = 0xF6;
    boot[0x44] = 1;
    boot[510] = 0x55;
    boot[511] = 0xAA;
    out.write(reinterpret_cast<const char*>(boot.data()), boot.size());
    out.seekp(static_cast<std::streamoff>(MftCluster * ClusterSize));
    // Each record is taken to be 1,024 bytes long, so record n lands n KiB into the $MFT.
    for (uint64_t number = 0; number < RecordCount; ++number) {
        std::vector<uint8_t> record = MakeRecord(number);
        out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    }
    // Writing the last byte extends the file to its full size, the size the reuse check above
    // expects.
    out.seekp(static_cast<std::streamoff>(totalClusters * ClusterSize - 1));
    out.put(0);
    return path;
}

void BM_ReadAndParseEveryMftRecord(benchmark::State& state)
{
    std::filesystem::path volume = BenchVolume();
    uint64_t deletedSeen = 0;
    for (auto _ : state) {
        // A fresh disk each iteration, so every iteration reads the $MFT through a new record
        // cache.
        CLogicalDisk disk;
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = volume.wstring();
        if (disk.Open(source) != 0 || disk.OpenMFTFile() <= 0) {
            state.SkipWithError("bench volume does not open");
            return;
        }
        std::vector<uint8_t> record(disk.MftRecordSize);
        CMFTEntry entry(&disk);
        wchar_t name[256];
        for (uint64_t number = 0; number < disk.MftRecordCount; ++number) {
            // Only deleted records are asked for their name, times, parent and size; the rest cost
            // only the read and the parse.
            if (disk.ReadMFTEntry(record.data(), number, true) != 0 ||
                entry.Parse(record.data(), number, false) != 0 || !entry.IsDeleted())
                continue;
            uint64_t modified = 0, created = 0, accessed = 0;
            entry.GetFileName(name, 256);
            entry.GetTimes(&modified, &created, &accessed);
            // Adding the results and passing the sum to DoNotOptimize keeps the calls from being
            // optimized away.
            benchmark::DoNotOptimize(entry.GetParentRecord() + entry.GetDataSize() + modified + name[0]);
            ++deletedSeen;
        }
        state.SetItemsProcessed(state.items_processed() + static_cast<int64_t>(disk.MftRecordCount));
    }
    // An average per iteration; 18,722 when every record reads and parses.
    state.counters["deleted"] = static_cast<double>(deletedSeen) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_ReadAndParseEveryMftRecord)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
