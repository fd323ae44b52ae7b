#include "disk/SectorRangeRead.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "DiskTestSupport.h"
#include "disk/DiskImageWriter.h"
#include "disk/LogicalDisk.h"
#include "platform/DeviceFile.h"
#include "platform/UniqueFd.h"

using namespace disktest;

namespace {

// A failing disk as the kernel shows one: a read is served in pieces on fixed bounds, and one that
// meets a piece holding a bad sector returns the pieces before it, then fails.
constexpr uint64_t PieceBytes = 64 * 1024;
std::set<uint64_t> g_badSectors;
std::atomic<uint64_t> g_reads{0};
// Reads that met a bad sector, each by the first bad sector it met.
std::atomic<uint64_t> g_failedReads{0};
std::map<uint64_t, uint64_t> g_failuresBySector;
// Set (to 1) once this many reads failed, as a stop button would be.
uint64_t g_stopAfterFailures = 0;
std::atomic<int32_t> g_stop{0};

uint64_t KernelLikeFilter(int, uint64_t position, uint64_t count)
{
    ++g_reads;
    for (uint64_t piece = position; piece < position + count;) {
        const uint64_t end = std::min(position + count, (piece / PieceBytes + 1) * PieceBytes);
        for (uint64_t sector = piece / 512; sector * 512 < end; ++sector) {
            if (g_badSectors.count(sector) != 0) {
                ++g_failuresBySector[sector];
                if (++g_failedReads == g_stopAfterFailures)
                    g_stop = 1;
                return piece - position;
            }
        }
        piece = end;
    }
    return count;
}

void ServeFailing(const std::set<uint64_t>& bad)
{
    g_badSectors = bad;
    g_reads = 0;
    g_failedReads = 0;
    g_failuresBySector.clear();
    g_stopAfterFailures = 0;
    g_stop = 0;
    ondrevo::platform::SetReadFilter(&KernelLikeFilter);
}

std::set<uint64_t> SectorsOf(const std::vector<UnreadableRun>& runs)
{
    std::set<uint64_t> sectors;
    for (const UnreadableRun& run : runs)
        for (uint64_t s = run.Start / 512; s < (run.End + 511) / 512; ++s)
            sectors.insert(s);
    return sectors;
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
        ForgetUnreadableSectors();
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

    // A bad sector costs two failed reads (the read that meets it, and the sector read alone), a
    // run of them one more each. Finding the first one of a source costs up to one read per sector
    // of the read that met it: the kernel may have failed any of the requests it made of that read.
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
        {"one in the middle of a piece", {1201}, Bytes / 512 + 16},
        {"one just after a piece bound", {128}, Bytes / 512 + 16},
        {"first and last", {0, Bytes / 512 - 1}, Bytes / 512 + 16},
        {"every eighth", everyEighth, Bytes / 512 + 16},
        {"hundred in a row", hundredInARow, Bytes / 512 + 16},
        {"all", all, all.size() + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetUnreadableSectors();
        ServeFailing(c.bad);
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
        EXPECT_LE(g_failedReads.load(), 2 * c.bad.size());
        for (const auto& [sector, failures] : g_failuresBySector)
            EXPECT_LE(failures, 2u) << "sector " << sector;
    }
}

// A sector that failed alone is not asked for again while the program runs, through whatever
// descriptor the source is read: it is filler at once and reported as before. A read that only
// begins or ends beside it asks nothing of it either.
TEST_F(SectorRangeReadTest, ASectorThatFailedIsNeverAskedForAgain)
{
    constexpr uint64_t Bytes = 512 * 1024;
    std::vector<uint8_t> image(Bytes);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 5 + i / 512);
    WriteFileBytes(m_folder / "disk.img", image);
    const std::set<uint64_t> bad = {7, 300, 301, 900};
    ServeFailing(bad);
    {
        ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
        std::vector<uint8_t> buffer(Bytes);
        const RangeReadResult first = ReadRangeSalvaging(fd.Get(), 0, buffer.data(), Bytes, 0xCC);
        EXPECT_EQ(SectorsOf(first.Failed), bad);
    }
    const uint64_t failuresOfTheFirstRead = g_failedReads.load();
    EXPECT_GT(failuresOfTheFirstRead, 0u);

    struct Case
    {
        const char* name;
        uint64_t position;
        uint64_t count;
        std::set<uint64_t> unreadable;
    };
    const Case cases[] = {
        {"the whole range again", 0, Bytes, bad},
        {"from the middle of a bad sector on", 300 * 512 + 100, 4096, {300, 301}},
        {"one bad sector alone", 900 * 512, 512, {900}},
        {"up to the bad sector and part of it", 0, 7 * 512 + 1, {7}},
        {"beside the bad sectors only", 8 * 512, 292 * 512, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
        std::vector<uint8_t> buffer(c.count, 0x11);
        const RangeReadResult read = ReadRangeSalvaging(fd.Get(), c.position, buffer.data(), c.count, 0xCC);
        EXPECT_EQ(read.Known, c.count);
        EXPECT_EQ(SectorsOf(read.Failed), c.unreadable);
        for (const UnreadableRun& run : read.Failed)
            EXPECT_EQ(run.Error, EIO);
        size_t wrong = 0;
        for (uint64_t i = 0; i < c.count; ++i) {
            const uint64_t at = c.position + i;
            wrong += buffer[i] != (bad.count(at / 512) != 0 ? 0xCC : image[at]);
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(g_failedReads.load(), failuresOfTheFirstRead);
    }

    // Forgotten, they are asked for again.
    ForgetUnreadableSectors();
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(SectorsOf(ReadRangeSalvaging(fd.Get(), 900 * 512, buffer.data(), 512, 0xCC).Failed),
              std::set<uint64_t>{900});
    EXPECT_EQ(g_failedReads.load(), failuresOfTheFirstRead + 1);
}

// A stop ends a read inside unreadable sectors at its next read: what was read before stands, the
// rest is filler that is neither read nor reported unreadable. A read that meets no bad sector does
// not look at the stop.
TEST_F(SectorRangeReadTest, AStopEndsAReadInsideUnreadableSectorsAtOnce)
{
    constexpr uint64_t Bytes = 4 * 1024 * 1024;
    WriteFileBytes(m_folder / "disk.img", std::vector<uint8_t>(Bytes, 0x5A));
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
    std::set<uint64_t> dead;
    for (uint64_t s = 1024; s < Bytes / 512; ++s)
        dead.insert(s);
    ServeFailing(dead);
    g_stopAfterFailures = 10;
    std::vector<uint8_t> buffer(Bytes, 0x11);
    const RangeReadResult read =
        ReadRangeSalvaging(fd.Get(), 0, buffer.data(), Bytes, 0xCC, [] { return g_stop.load() != 0; });
    EXPECT_TRUE(read.Stopped);
    EXPECT_EQ(g_failedReads.load(), 10u);
    // The first read failed after 512 KiB; the one-sector read after it found the first bad sector,
    // and each failed read after that one more.
    EXPECT_EQ(read.Known, 1024u * 512 + 9 * 512);
    EXPECT_EQ(SectorsOf(read.Failed).size(), 9u);
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_TRUE(std::all_of(buffer.begin() + 1024 * 512, buffer.end(), [](uint8_t b) { return b == 0xCC; }));

    // A stop already set does not cut a read that meets no bad sector.
    std::vector<uint8_t> whole(1024 * 512);
    const RangeReadResult sound =
        ReadRangeSalvaging(fd.Get(), 0, whole.data(), whole.size(), 0xCC, [] { return true; });
    EXPECT_FALSE(sound.Stopped);
    EXPECT_EQ(sound.Known, whole.size());
}

// Whatever reads through a disk with a stop flag (an undelete, a preview), and a disk image being
// copied, ends within one failed read of a stop inside a dead region, not after a read of each of
// its sectors.
TEST_F(SectorRangeReadTest, ReadsOfADiskAndAnImageCopyEndWithinAFailedReadOfAStop)
{
    constexpr uint64_t Bytes = 16 * 1024 * 1024;
    WriteFileBytes(m_folder / "volume.img", std::vector<uint8_t>(Bytes, 0x5A));
    std::set<uint64_t> dead;
    for (uint64_t s = 1024; s < Bytes / 512; ++s)
        dead.insert(s);
    constexpr uint64_t StopAfter = 10;

    ServeFailing(dead);
    g_stopAfterFailures = StopAfter;
    {
        CLogicalDisk disk;
        disk.SetStopFlag(&g_stop);
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = (m_folder / "volume.img").wstring();
        ASSERT_EQ(disk.Open(source), 0);
        std::vector<uint8_t> buffer(Bytes);
        EXPECT_EQ(disk.ReadSectors(0, Bytes / 512, buffer.data()), ReadStopped);
        EXPECT_EQ(g_failedReads.load(), StopAfter);
    }

    ForgetUnreadableSectors();
    ServeFailing(dead);
    g_stopAfterFailures = StopAfter;
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "volume.img").c_str(), O_RDONLY | O_CLOEXEC));
    DiskImageJob job;
    job.TargetPath = (m_folder / "copy.img").wstring();
    job.CancelFlag = &g_stop;
    CUnreadableRunLog runs("volume.img");
    CopySourceToImage(fd.Get(), Bytes, job, false, runs);
    EXPECT_EQ(g_failedReads.load(), StopAfter);
    // What was read before the stop is in the image; nothing after it.
    EXPECT_EQ(std::filesystem::file_size(m_folder / "copy.img"), 1024u * 512 + (StopAfter - 1) * 512);
}

// Requests that touched each bad sector, counted by a filter that several threads read through at
// once, each failed request taking a while as on a failing disk.
std::mutex g_touchLock;
std::map<uint64_t, uint64_t> g_touches;

uint64_t SlowKernelLikeFilter(int fd, uint64_t position, uint64_t count)
{
    uint64_t readable = 0;
    {
        std::lock_guard<std::mutex> hold(g_touchLock);
        readable = KernelLikeFilter(fd, position, count);
        if (readable < count) {
            // The piece that failed was asked for whole: every bad sector in it was touched.
            const uint64_t piece = position + readable;
            const uint64_t pieceEnd = std::min(position + count, (piece / PieceBytes + 1) * PieceBytes);
            for (uint64_t sector = piece / 512; sector * 512 < pieceEnd; ++sector)
                g_touches[sector] += g_badSectors.count(sector);
        }
    }
    if (readable < count)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return readable;
}

// Threads that read the same sectors at once (blocks that overlap, a pass and a reader ahead of it)
// ask for each bad sector at most twice in all: a request never touches a sector that one under way
// touches, and a sector that a failed request asked for is asked for alone once, by whichever
// thread comes to it first. Each of them still gets every bad sector as unreadable.
TEST_F(SectorRangeReadTest, ThreadsReadingTheSameSectorsAskForEachBadSectorAtMostTwice)
{
    constexpr uint64_t Bytes = 1024 * 1024;
    WriteFileBytes(m_folder / "disk.img", std::vector<uint8_t>(Bytes, 0x5A));
    const std::set<uint64_t> bad = {100, 101, 700, 1500, 2047};
    ServeFailing(bad);
    g_touches.clear();
    ondrevo::platform::SetReadFilter(&SlowKernelLikeFilter);
    struct Reader
    {
        uint64_t Position;
        uint64_t Bytes;
        std::set<uint64_t> Unreadable;
    };
    std::vector<Reader> readers = {{0, Bytes, {}},
                                   {0, Bytes, {}},
                                   {50 * 512, 700 * 512, {}},
                                   {512 * 1024 - 1024, 512 * 1024 + 1024, {}},
                                   {99 * 512 + 7, 3 * 512, {}}};
    std::atomic<size_t> waiting{readers.size()};
    std::vector<std::thread> threads;
    for (Reader& reader : readers) {
        threads.emplace_back([&] {
            ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
            std::vector<uint8_t> buffer(reader.Bytes);
            --waiting;
            while (waiting.load() != 0) {
            }
            reader.Unreadable = SectorsOf(
                ReadRangeSalvaging(fd.Get(), reader.Position, buffer.data(), reader.Bytes, 0xCC).Failed);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ondrevo::platform::SetReadFilter(nullptr);

    for (const Reader& reader : readers) {
        std::set<uint64_t> expected;
        for (uint64_t sector : bad)
            if (sector * 512 + 512 > reader.Position && sector * 512 < reader.Position + reader.Bytes)
                expected.insert(sector);
        EXPECT_EQ(reader.Unreadable, expected) << "from " << reader.Position;
    }
    for (uint64_t sector : bad)
        EXPECT_LE(g_touches[sector], 2u) << "sector " << sector;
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

// Runs read on a thread of its own and gives what it returned; a read that never returns (waiting for
// a request that no read will finish) ends the test program, saying so, rather than the suite's time.
RangeReadResult Returning(const std::function<RangeReadResult()>& read)
{
    auto done = std::make_shared<std::promise<RangeReadResult>>();
    std::future<RangeReadResult> result = done->get_future();
    std::thread([done, read] { done->set_value(read()); }).detach();
    if (result.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        std::fprintf(stderr, "a read of sectors a request had been under way for never returned\n");
        std::abort();
    }
    return result.get();
}

// A read that leaves between planning a request and making it (here a stop test that throws) leaves
// no request under way: later reads of the same sectors, on this thread and another, return and
// find the bad sector.
TEST_F(SectorRangeReadTest, AReadThatLeavesByAnExceptionLeavesNoRequestUnderWay)
{
    WriteFileBytes(m_folder / "disk.img", std::vector<uint8_t>(256 * 1024, 0x5A));
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
    ServeFailing({10});
    std::vector<uint8_t> buffer(64 * 1024);
    // The first request fails over sector 10; the stop is asked before the next, a sector alone.
    EXPECT_THROW(ReadRangeSalvaging(fd.Get(), 0, buffer.data(), buffer.size(), 0xCC,
                                    []() -> bool { throw std::runtime_error("the stop test failed"); }),
                 std::runtime_error);
    for (int time = 0; time < 2; ++time) {
        const RangeReadResult read =
            Returning([&] { return ReadRangeSalvaging(fd.Get(), 0, buffer.data(), buffer.size(), 0xCC); });
        EXPECT_EQ(read.Known, buffer.size());
        EXPECT_EQ(SectorsOf(read.Failed), std::set<uint64_t>{10});
    }
    EXPECT_LE(g_failuresBySector[10], 2u);
}

// Only a media error makes a sector unreadable: a request refused for another reason (the descriptor
// closed under a handle, a position past what a file can have) ends the read with that errno and
// leaves the sectors as they were, for other descriptors to read.
TEST_F(SectorRangeReadTest, ARefusedRequestEndsTheReadAndMarksNoSectorUnreadable)
{
    constexpr uint64_t Bytes = 1024 * 1024;
    std::vector<uint8_t> image(Bytes);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 3 + i / 512);
    WriteFileBytes(m_folder / "disk.img", image);
    std::vector<uint8_t> buffer(Bytes, 0x11);
    {
        const int closed = ::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(closed, 0);
        const CSalvagedSource source(closed);
        ::close(closed);
        const RangeReadResult read = ReadRangeSalvaging(source, 0, buffer.data(), Bytes, 0xCC);
        EXPECT_EQ(read.EndError, EBADF);
        EXPECT_EQ(read.Known, 0u);
        EXPECT_TRUE(read.Failed.empty());
    }
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
    const RangeReadResult sound = ReadRangeSalvaging(fd.Get(), 0, buffer.data(), Bytes, 0xCC);
    EXPECT_EQ(sound.Known, Bytes);
    EXPECT_TRUE(sound.Failed.empty());
    EXPECT_TRUE(buffer == image);

    struct Case
    {
        const char* name;
        uint64_t position;
        int error;
    };
    const Case cases[] = {
        {"past the largest position", uint64_t{1} << 63, EOVERFLOW},
        {"running past the largest position", (uint64_t{1} << 63) - 1024, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int time = 0; time < 2; ++time) {
            const RangeReadResult read = ReadRangeSalvaging(fd.Get(), c.position, buffer.data(), 4096, 0xCC);
            EXPECT_EQ(read.EndError, c.error);
            EXPECT_EQ(read.Known, 0u);
            EXPECT_TRUE(read.Failed.empty());
        }
    }
    EXPECT_TRUE(IsMediaError(EIO));
    EXPECT_FALSE(IsMediaError(EBADF));
}

// A last sector only partly there that cannot be read counts up to the end of the data and no
// further, whether it fails now or was found unreadable before.
TEST_F(SectorRangeReadTest, AnUnreadableLastSectorCountsOnlyUpToTheEndOfTheData)
{
    std::vector<uint8_t> image(1024 + 179);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i + 1);
    WriteFileBytes(m_folder / "short.img", image);
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "short.img").c_str(), O_RDONLY | O_CLOEXEC));
    ServeFailing({2});
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        std::vector<uint8_t> buffer(4096, 0x11);
        const RangeReadResult read = ReadRangeSalvaging(fd.Get(), 0, buffer.data(), buffer.size(), 0xCC);
        EXPECT_EQ(read.Known, image.size());
        EXPECT_EQ(read.EndError, 0);
        ASSERT_EQ(read.Failed.size(), 1u);
        EXPECT_EQ(read.Failed[0].Start, 1024u);
        EXPECT_EQ(read.Failed[0].End, image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + 1024, buffer.begin()));
        EXPECT_EQ(buffer[1100], 0xCC);
    }
    EXPECT_EQ(g_failuresBySector[2], 2u);
}

// Each read request of the file, as the filter saw it.
std::mutex g_requestLock;
std::vector<std::pair<uint64_t, uint64_t>> g_requests;

uint64_t LoggingKernelLikeFilter(int fd, uint64_t position, uint64_t count)
{
    {
        std::lock_guard<std::mutex> hold(g_requestLock);
        g_requests.emplace_back(position, count);
    }
    return KernelLikeFilter(fd, position, count);
}

std::vector<std::pair<uint64_t, uint64_t>> TakeRequests()
{
    std::lock_guard<std::mutex> hold(g_requestLock);
    return std::exchange(g_requests, {});
}

// Requests are small only near sectors that failed: beside a bad sector they begin at 32 KiB and grow
// with the distance from it, towards one they shrink, and far from it a read is asked for whole.
TEST_F(SectorRangeReadTest, RequestsGrowBackAwayFromABadSector)
{
    constexpr uint64_t MiB = 1024 * 1024;
    WriteFileBytes(m_folder / "disk.img", std::vector<uint8_t>(16 * MiB, 0x5A));
    ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
    ServeFailing({MiB / 512});
    ondrevo::platform::SetReadFilter(&LoggingKernelLikeFilter);
    std::vector<uint8_t> buffer(8 * MiB);
    const auto read = [&](uint64_t position, uint64_t count) {
        TakeRequests();
        const RangeReadResult result = ReadRangeSalvaging(fd.Get(), position, buffer.data(), count, 0xCC);
        EXPECT_EQ(result.Known, count);
        return TakeRequests();
    };
    EXPECT_EQ(read(MiB, 512).size(), 1u);

    const auto after = read(MiB + 512, 8 * MiB);
    ASSERT_FALSE(after.empty());
    EXPECT_LE(after.front().second, 32u * 1024);
    for (size_t i = 1; i < after.size(); ++i)
        EXPECT_GE(after[i].second, after[i - 1].second) << i;
    EXPECT_LE(after.size(), 10u);

    const auto before = read(0, MiB);
    ASSERT_FALSE(before.empty());
    EXPECT_LE(before.back().second, 32u * 1024);
    EXPECT_LE(before.size(), 10u);

    const auto far = read(12 * MiB, 4 * MiB);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far.front(), std::make_pair(12 * MiB, 4 * MiB));
    EXPECT_EQ(g_failedReads.load(), 1u);
}

// A disk of 4096-byte sectors (a file standing in for one) read by threads at odd places, each range
// over sectors that others read at once: the bytes of a bad sector are filler, up to the end of the
// data, filler stands only in a sector that holds a bad one, no read ends early, and each bad sector
// is asked for at most twice.
TEST_F(SectorRangeReadTest, ThreadsReadingADiskOfLargerSectorsAtOddPlacesGetEveryByteRight)
{
    constexpr uint64_t Unit = 4096;
    constexpr uint64_t Bytes = 2 * 1024 * 1024 + 1000; // the last sector only partly there
    std::vector<uint8_t> image(Bytes);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 11 + i / 512 + 1);
    WriteFileBytes(m_folder / "disk.img", image);
    std::mt19937_64 random(60);
    std::set<uint64_t> bad = {Bytes / 512}; // in the last, partial sector
    while (bad.size() < 24)
        bad.insert(random() % (Bytes / 512));
    ServeFailing(bad);
    g_touches.clear();
    ondrevo::platform::SetReadFilter(&SlowKernelLikeFilter);
    std::set<uint64_t> badUnits;
    for (uint64_t sector : bad)
        badUnits.insert(sector * 512 / Unit);

    std::atomic<size_t> wrong{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 6; ++thread) {
        threads.emplace_back([&, seed = thread] {
            ondrevo::platform::CUniqueFd fd(::open((m_folder / "disk.img").c_str(), O_RDONLY | O_CLOEXEC));
            const CSalvagedSource source(fd.Get(), Unit);
            std::mt19937_64 places(seed);
            std::vector<uint8_t> buffer;
            for (int i = 0; i < 25; ++i) {
                const uint64_t position = places() % Bytes;
                const uint64_t count = 1 + places() % (200 * 1024);
                buffer.assign(count, 0x11);
                const RangeReadResult read = ReadRangeSalvaging(source, position, buffer.data(), count, 0xCC);
                const uint64_t known = std::min(count, Bytes - position);
                if (read.Known != known) {
                    ADD_FAILURE() << "read " << position << " +" << count << ": " << read.Known << " known";
                    continue;
                }
                // A request of part of a sector asks the file for that part only; a disk would read
                // the sector whole. Either way the bytes of a bad sector are filler, and filler
                // stands only in a sector that holds one.
                for (uint64_t at = 0; at < known; ++at) {
                    const uint64_t byte = position + at;
                    if (bad.count(byte / 512) != 0)
                        wrong += buffer[at] != 0xCC;
                    else if (buffer[at] != image[byte])
                        wrong += buffer[at] != 0xCC || badUnits.count(byte / Unit) == 0;
                }
                for (const UnreadableRun& run : read.Failed)
                    wrong += badUnits.count(run.Start / Unit) == 0 || run.End > Bytes;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ondrevo::platform::SetReadFilter(nullptr);
    EXPECT_EQ(wrong.load(), 0u);
    for (uint64_t sector : bad)
        EXPECT_LE(g_touches[sector], 2u) << "sector " << sector;
}

} // namespace
