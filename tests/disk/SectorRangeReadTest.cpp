#include "disk/SectorRangeRead.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "DiskTestSupport.h"
#include "platform/DeviceFile.h"
#include "platform/UniqueFd.h"

using namespace disktest;

namespace {

// A failing disk as the kernel shows one: a read is served in pieces on fixed bounds, and one that
// meets a piece holding a bad sector returns the pieces before it, then fails.
constexpr uint64_t PieceBytes = 64 * 1024;
std::set<uint64_t> g_badSectors;
std::atomic<uint64_t> g_reads{0};

uint64_t KernelLikeFilter(int, uint64_t position, uint64_t count)
{
    ++g_reads;
    for (uint64_t piece = position; piece < position + count;) {
        const uint64_t end = std::min(position + count, (piece / PieceBytes + 1) * PieceBytes);
        for (uint64_t sector = piece / 512; sector * 512 < end; ++sector) {
            if (g_badSectors.count(sector) != 0)
                return piece - position;
        }
        piece = end;
    }
    return count;
}

class SectorRangeReadTest : public ::testing::Test
{
protected:
    ScratchFolder m_folder;
    LogCapture m_log{m_folder};

    void TearDown() override
    {
        ondrevo::platform::SetReadFilter(nullptr);
        g_badSectors.clear();
    }
};

TEST_F(SectorRangeReadTest, OnlySectorsThatFailAloneAreUnreadableAndEveryOtherByteIsRead)
{
    constexpr uint64_t Bytes = 1024 * 1024;
    std::vector<uint8_t> image(Bytes + 4096);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + i / 512);
    WriteFileBytes(m_folder / "disk.img", image);
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.IsValid());

    struct Case
    {
        const char* name;
        std::set<uint64_t> bad;
        uint64_t readsAtMost;
    };
    std::set<uint64_t> everyEighth, hundredInARow, all;
    for (uint64_t s = 3; s < Bytes / 512; s += 8)
        everyEighth.insert(s);
    for (uint64_t s = 900; s < 1000; ++s)
        hundredInARow.insert(s);
    for (uint64_t s = 0; s < Bytes / 512; ++s)
        all.insert(s);
    const Case cases[] = {
        {"none", {}, 1},
        {"one in the middle of a piece", {1201}, 60},
        {"one just after a piece bound", {128}, 60},
        {"first and last", {0, Bytes / 512 - 1}, 80},
        {"every eighth", everyEighth, 8 * everyEighth.size()},
        {"hundred in a row", hundredInARow, 100 + 60},
        {"all", all, all.size() + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_badSectors = c.bad;
        g_reads = 0;
        ondrevo::platform::SetReadFilter(&KernelLikeFilter);
        std::vector<uint8_t> buffer(Bytes, 0x11);
        const RangeReadResult read = ReadRangeSalvaging(fd.Get(), 0, buffer.data(), Bytes, 0xCC);
        ondrevo::platform::SetReadFilter(nullptr);

        EXPECT_EQ(read.Known, Bytes);
        std::set<uint64_t> failed;
        for (const UnreadableRun& run : read.Failed) {
            EXPECT_EQ(run.Error, EIO);
            for (uint64_t s = run.Start / 512; s < run.End / 512; ++s)
                failed.insert(s);
        }
        EXPECT_EQ(failed, c.bad);
        size_t wrong = 0;
        for (uint64_t i = 0; i < Bytes; ++i) {
            const uint8_t expected = c.bad.count(i / 512) != 0 ? 0xCC : image[i];
            wrong += buffer[i] != expected;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_LE(g_reads.load(), c.readsAtMost);
    }
}

TEST_F(SectorRangeReadTest, ARangeThatRunsPastTheEndOfTheDataIsKnownUpToThere)
{
    WriteFileBytes(m_folder / "short.img", std::vector<uint8_t>(3000, 0x5A));
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "short.img").c_str(), O_RDONLY | O_CLOEXEC));
    g_badSectors = {1};
    ondrevo::platform::SetReadFilter(&KernelLikeFilter);
    std::vector<uint8_t> buffer(8192, 0);
    const RangeReadResult read = ReadRangeSalvaging(fd.Get(), 0, buffer.data(), buffer.size(), 0xCC);
    ondrevo::platform::SetReadFilter(nullptr);
    EXPECT_EQ(read.Known, 3000u);
    EXPECT_EQ(read.EndError, 0);
    ASSERT_EQ(read.Failed.size(), 1u);
    EXPECT_EQ(read.Failed[0].Start, 512u);
    EXPECT_EQ(read.Failed[0].End, 1024u);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(buffer[600], 0xCC);
    EXPECT_EQ(buffer[2999], 0x5A);
}

TEST_F(SectorRangeReadTest, ARunIsLoggedOnceHoweverManyReadsAndOverlappingBlocksMeetIt)
{
    {
        CUnreadableRunLog runs("disk.img");
        // Two blocks that overlap by 1 KiB, both meeting the run; then the same run read again.
        runs.Add(UnreadableRun{1048576 - 1024, 1048576, EIO});
        runs.Add(UnreadableRun{1048576 - 1024, 1048576 + 2048, EIO});
        runs.Add(UnreadableRun{1048576 + 2048, 1048576 + 4096, EIO});
        runs.Add(UnreadableRun{0, 512, EIO});
        runs.Add(UnreadableRun{1048576, 1048576 + 512, EIO});
        EXPECT_EQ(runs.UnreadableBytes(), 5120u + 512u);
    }
    const std::string log = m_log.Text();
    SCOPED_TRACE(log);
    EXPECT_NE(
        log.find("Could not read sectors 2046 to 2055 of disk.img (10 sectors, bytes 1047552 to 1052672)"),
        std::string::npos);
    EXPECT_NE(log.find("Could not read sectors 0 to 0 of disk.img"), std::string::npos);
    size_t lines = 0;
    for (size_t at = log.find("Could not read sectors"); at != std::string::npos;
         at = log.find("Could not read sectors", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
}

// Reads that meet a run out of the disk's order (a detector reading ahead of the pass, a second
// thread) name each sector once: of a run that meets sectors already logged, only the others are.
TEST_F(SectorRangeReadTest, ARunMetPartlyBeforeNamesOnlyItsOtherSectorsLater)
{
    {
        CUnreadableRunLog runs("disk.img");
        runs.Add(UnreadableRun{512 * 10, 512 * 12, EIO});
        runs.Add(UnreadableRun{512 * 40, 512 * 41, EIO}); // logs sectors 10 to 11
        runs.Add(UnreadableRun{512 * 8, 512 * 14, EIO});  // logs 40; 8 to 9 and 12 to 13 are new
        runs.Add(UnreadableRun{512 * 40, 512 * 41, EIO});
        EXPECT_EQ(runs.UnreadableBytes(), 512u * 7);
    }
    const std::string log = m_log.Text();
    SCOPED_TRACE(log);
    for (const char* line :
         {"sectors 10 to 11 ", "sectors 40 to 40 ", "sectors 8 to 9 ", "sectors 12 to 13 "})
        EXPECT_NE(log.find(std::string("Could not read ") + line), std::string::npos) << line;
    size_t lines = 0;
    for (size_t at = log.find("Could not read sectors"); at != std::string::npos;
         at = log.find("Could not read sectors", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u);
}

} // namespace
