#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "disk/LogicalDisk.h"
#include "engine/complete/VolumeBlockReader.h"
#include "engine/fast/MftReadAhead.h"
#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/UniqueFd.h"
#include "support/FailingSectors.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

// How the searches read their sources in bulk: each way hands over exactly the bytes a plain read
// gives, and keeps no more than it needs.
namespace {

DiskSource VolumeImage(const fs::path& path)
{
    DiskSource source;
    source.Kind = DiskSourceKind::LogicalDiskImage;
    source.ImagePath = path.wstring();
    return source;
}

std::vector<uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path WriteCopy(const std::vector<uint8_t>& bytes, const std::string& name)
{
    const fs::path path = ondrevo::test::BuildScratchDir() / (name + "-" + std::to_string(getpid()) + ".img");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace

TEST(FatCopiesTest, SecondCopyIsKeptOnlyWhereItDiffersFromTheFirst)
{
    const fs::path fixture = ondrevo::test::FixtureImage("complete-fat32");
    ASSERT_FALSE(fixture.empty());
    {
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImage(fixture)), 0);
        ASSERT_EQ(disk.ReadFAT(), 0);
        EXPECT_FALSE(disk.FatCopy1.empty());
        EXPECT_TRUE(disk.FatCopy2.empty()); // mkfs.fat and mtools keep both copies equal
    }
    // A link found in copy 2 alone, in its last sector (past the first slice compared), is still
    // followed where copy 1 holds 0.
    std::vector<uint8_t> bytes = FileBytes(fixture);
    CLogicalDisk probe;
    ASSERT_EQ(probe.Open(VolumeImage(fixture)), 0);
    const uint64_t fatBytes = uint64_t(probe.FatSize) * probe.SectorSize;
    const uint64_t lastEntry = fatBytes / 4 - 1;
    ASSERT_GT(fatBytes, 256u << 10);
    ASSERT_LT(lastEntry, probe.ClusterCount);
    const uint64_t copy1 = uint64_t(probe.ReservedSectors) * probe.SectorSize;
    ASSERT_EQ(bytes[copy1 + lastEntry * 4] | bytes[copy1 + lastEntry * 4 + 1], 0);
    bytes[copy1 + fatBytes + lastEntry * 4] = 5; // copy 2 links the last entry to cluster 5
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(WriteCopy(bytes, "fat-copies"))), 0);
    EXPECT_EQ(disk.GetNextCluster(static_cast<uint32_t>(lastEntry)), 5u);
    EXPECT_EQ(disk.FatCopy2.size(), disk.FatCopy1.size());
}

TEST(MftReadAheadTest, HandsOverEveryRecordAsTheRecordByRecordReadDoes)
{
    const fs::path fixture = ondrevo::test::FixtureImage("complete-ntfs");
    ASSERT_FALSE(fixture.empty());
    std::vector<uint8_t> bytes = FileBytes(fixture);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "MFT cut short" : "whole MFT");
        const fs::path image = WriteCopy(bytes, "mft-ahead");
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeImage(image)), 0);
        ASSERT_GT(disk.OpenMFTFile(), 0);
        const uint64_t count = disk.MftRecordCount;
        constexpr uint64_t Kept = 40;
        if (damaged) {
            // The image now ends inside the MFT: the records before its end are handed over, those
            // after it are withheld, as a read of each alone fails.
            const uint64_t mftStart = disk.MftCluster * disk.SectorsPerCluster * disk.SectorSize;
            fs::resize_file(image, mftStart + Kept * uint64_t(disk.MftRecordSize));
        }
        const std::atomic<int32_t> cancel{0};
        CMftReadAhead ahead(disk, cancel);
        ASSERT_TRUE(ahead.Start());
        std::vector<uint8_t> expected(disk.MftRecordSize);
        uint64_t handedOver = 0;
        for (uint64_t i = 0; i < count; ++i) {
            bool withheld = false;
            const uint8_t* taken = ahead.Take(i, nullptr, &withheld);
            const int read = disk.ReadMFTEntry(expected.data(), i, false);
            EXPECT_EQ(withheld, read != 0) << "record " << i;
            if (taken == nullptr)
                continue;
            ++handedOver;
            ASSERT_EQ(read, 0);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), taken)) << "record " << i;
        }
        EXPECT_EQ(handedOver, damaged ? Kept : count);
    }
}

TEST(MftReadAheadTest, StopsAtOnceWhenTheScanEndsEarly)
{
    const fs::path fixture = ondrevo::test::FixtureImage("complete-ntfs");
    ASSERT_FALSE(fixture.empty());
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeImage(fixture)), 0);
    ASSERT_GT(disk.OpenMFTFile(), 0);
    const std::atomic<int32_t> cancel{0};
    CMftReadAhead ahead(disk, cancel);
    ASSERT_TRUE(ahead.Start());
    EXPECT_NE(ahead.Take(0), nullptr);
    ahead.Stop();
    EXPECT_EQ(ahead.Take(disk.MftRecordCount - 1), nullptr);
}

namespace {

// What a preparer made of each block, kept by slot as the reading threads hand it over.
class CRecordingPreparer final : public CBlockPreparer
{
public:
    struct Made
    {
        uint64_t Block = 0;
        std::vector<uint8_t> Bytes;
        uint64_t Known = 0;
    };
    explicit CRecordingPreparer(size_t slots) : m_made(slots) {}
    void Prepare(size_t slot, uint64_t block, const uint8_t* bytes, uint64_t knownBytes) override
    {
        m_made[slot] = {block, std::vector<uint8_t>(bytes, bytes + knownBytes), knownBytes};
    }
    const Made& Of(size_t slot) const { return m_made[slot]; }

private:
    std::vector<Made> m_made;
};

} // namespace

// Whatever the number of reading threads, the examiner is handed every block in order, with what
// the preparer made of that very block.
TEST(VolumeBlockReaderTest, BlocksHoldTheBytesAPlainReadGives)
{
    std::vector<uint8_t> bytes(3 * 65536 + 1000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    const fs::path path = WriteCopy(bytes, "blocks");
    ondrevo::platform::CUniqueFd file = ondrevo::platform::OpenSourceReadOnly(path);
    ASSERT_TRUE(file.Get() >= 0);
    constexpr uint8_t kFiller = 0xF6;
    // The volume is longer than the file: what lies past the file reads as filler, as does what
    // lies past the volume. Blocks overlap by what a block carries past its stride.
    const uint64_t volumeBytes = bytes.size() + 3000;
    struct Case
    {
        uint64_t First;
        uint64_t Stride;
        uint64_t Length;
        uint64_t Count;
    };
    for (const size_t threads : {size_t{0}, size_t{1}, size_t{3}}) {
        for (const bool viaHandle : {true, false}) {
            for (const Case c :
                 {Case{0, 65536, 65536 + 512, 4}, Case{4095, 60000, 70000, 5}, Case{512, 1024, 1024, 300}}) {
                SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(c.First) + "/" +
                             std::to_string(c.Stride) + "/" + std::to_string(c.Length));
                CVolumeBlockReader reader(viaHandle ? file.Get() : -1, volumeBytes, 70000, kFiller, threads);
                ASSERT_TRUE(reader.Allocate());
                CRecordingPreparer preparer(reader.SlotCount());
                reader.Start(c.First, c.Stride, c.Length, c.Count, &preparer);
                for (uint64_t k = 0; k < c.Count; ++k) {
                    const uint8_t* block = reader.Next();
                    ASSERT_NE(block, nullptr);
                    for (uint64_t i = 0; i < c.Length; ++i) {
                        const uint64_t at = c.First + k * c.Stride + i;
                        const uint8_t want = viaHandle && at < bytes.size() ? bytes[at] : kFiller;
                        ASSERT_EQ(block[i], want) << "byte " << at;
                    }
                    const CRecordingPreparer::Made& made = preparer.Of(reader.Slot());
                    ASSERT_EQ(made.Block, k);
                    ASSERT_EQ(made.Known, reader.KnownBytes());
                    ASSERT_TRUE(std::equal(made.Bytes.begin(), made.Bytes.end(), block));
                }
                EXPECT_EQ(reader.Next(), nullptr);
            }
        }
    }
}

// Reads that fail or come up short give filler and one log line per unreadable stretch, never a
// signal: an image cut short while it is read (from its new end on), and a descriptor whose reads are
// all refused.
TEST(VolumeBlockReaderTest, WhatCannotBeReadIsFillerAndLoggedOnce)
{
    constexpr uint64_t kBlock = 65536;
    std::vector<uint8_t> bytes(8 * kBlock, 0x5A);
    const fs::path path = WriteCopy(bytes, "shrinking");
    const fs::path logPath =
        ondrevo::test::BuildScratchDir() / ("blocks-" + std::to_string(getpid()) + ".log");
    ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
    constexpr uint8_t kFiller = 0xF6;
    {
        ondrevo::platform::CUniqueFd file = ondrevo::platform::OpenSourceReadOnly(path);
        ASSERT_TRUE(file.Get() >= 0);
        // Three reading threads fill five buffers: they may have read a few blocks ahead, but never
        // block 5 before this one is given back.
        CVolumeBlockReader reader(file.Get(), bytes.size(), kBlock, kFiller, 3);
        ASSERT_TRUE(reader.Allocate());
        reader.Start(0, kBlock, kBlock, 8);
        EXPECT_EQ(reader.Next()[100], 0x5A);
        fs::resize_file(path, 5 * kBlock + 4096);
        for (int k = 1; k < 5; ++k)
            EXPECT_EQ(reader.Next()[kBlock - 1], 0x5A) << k;
        const uint8_t* block = reader.Next();
        EXPECT_EQ(block[4095], 0x5A);
        EXPECT_EQ(block[4096], kFiller);
        EXPECT_EQ(reader.Next()[0], kFiller);
        EXPECT_EQ(reader.Next()[kBlock - 1], kFiller);
    }
    {
        // A folder's descriptor opens but every read of it fails.
        ondrevo::platform::CUniqueFd folder(::open(ondrevo::test::BuildScratchDir().c_str(), O_RDONLY));
        ASSERT_TRUE(folder.Get() >= 0);
        CVolumeBlockReader reader(folder.Get(), 2 * kBlock, kBlock, kFiller);
        ASSERT_TRUE(reader.Allocate());
        reader.Start(0, kBlock, kBlock, 2);
        EXPECT_EQ(reader.Next()[0], kFiller);
        EXPECT_EQ(reader.Next()[kBlock - 1], kFiller);
    }
    theLog.Close();
    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    const std::string text = log.str();
    const std::string cut = "Could not read the volume from byte " + std::to_string(5 * kBlock + 4096) +
                            " on: 4096 of 65536 bytes read";
    EXPECT_NE(text.find(cut), std::string::npos) << text;
    // A read the system refuses (EISDIR) says nothing of the sectors: none is named unreadable, the
    // volume could not be read from there on.
    EXPECT_NE(text.find("Could not read the volume from byte 0 on: 0 of 65536 bytes read (errno = " +
                        std::to_string(EISDIR) + ")"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Could not read sectors"), std::string::npos) << text;
    size_t lines = 0;
    for (size_t at = text.find("Could not read"); at != std::string::npos;
         at = text.find("Could not read", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
    fs::remove(logPath);
}

// A block whose read fails at a bad sector is read again around it: only the sectors that cannot be
// read are filler, and each run of them is logged once, also one that spans blocks. A stretch that
// fails everywhere is read to its end all the same: the block is known, every sector tried.
TEST(VolumeBlockReaderTest, OnlyTheSectorsThatFailAreFiller)
{
    constexpr uint64_t kBlock = 65536;
    std::vector<uint8_t> bytes(8 * kBlock);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    const fs::path path = WriteCopy(bytes, "bad-sectors");
    const std::vector<std::pair<uint64_t, uint64_t>> bad = {
        {kBlock + 5120, kBlock + 5632},        // one sector
        {3 * kBlock - 1024, 3 * kBlock + 512}, // three sectors across two blocks
        {5 * kBlock, 7 * kBlock},              // two blocks that fail everywhere
    };
    const fs::path logPath =
        ondrevo::test::BuildScratchDir() / ("bad-sectors-" + std::to_string(getpid()) + ".log");
    ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
    constexpr uint8_t kFiller = 0xF6;
    for (size_t threads : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE(threads);
        ondrevo::test::CFailingSectors failing(path, bad);
        ondrevo::platform::CUniqueFd file = ondrevo::platform::OpenSourceReadOnly(path);
        ASSERT_TRUE(file.Get() >= 0);
        CVolumeBlockReader reader(file.Get(), bytes.size(), kBlock, kFiller, threads);
        ASSERT_TRUE(reader.Allocate());
        reader.Start(0, kBlock, kBlock, 8);
        for (uint64_t k = 0; k < 8; ++k) {
            const uint8_t* block = reader.Next();
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reader.KnownBytes(), kBlock) << k;
            for (uint64_t i = 0; i < kBlock; ++i) {
                const uint64_t at = k * kBlock + i;
                const bool unreadable = std::any_of(bad.begin(), bad.end(), [&](const auto& range) {
                    return range.first <= at && at < range.second;
                });
                ASSERT_EQ(block[i], unreadable ? kFiller : bytes[at]) << "byte " << at;
            }
        }
        EXPECT_EQ(reader.Next(), nullptr);
    }
    theLog.Close();
    std::stringstream log;
    log << std::ifstream(logPath).rdbuf();
    const std::string text = log.str();
    size_t lines = 0;
    for (size_t at = text.find("Could not read"); at != std::string::npos;
         at = text.find("Could not read", at + 1))
        ++lines;
    EXPECT_EQ(lines, 6u) << text;
    for (const auto& [start, end] : bad) {
        const std::string line = "Could not read sectors " + std::to_string(start / 512) + " to " +
                                 std::to_string(end / 512 - 1) + " of the volume (" +
                                 std::to_string((end - start) / 512) + " sectors, bytes " +
                                 std::to_string(start) + " to " + std::to_string(end) + "): ";
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    fs::remove(logPath);
    fs::remove(path);
}
