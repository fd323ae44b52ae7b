// The failing disk the tests mount (a FUSE file system serving an image whose chosen sectors fail)
// behaves as a failing disk does on the kernel's read path, and the disk layer's salvaging read loses
// exactly the bad sectors through it.
#include "support/FuseFailingImage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "DiskTestSupport.h"
#include "disk/SectorRangeRead.h"
#include "platform/DeviceFile.h"
#include "platform/UniqueFd.h"
#include "support/ExternalTool.h"

using namespace disktest;
using ondrevo::platform::CUniqueFd;
using ondrevo::test::CFuseFailingImage;
using ondrevo::test::CLoopDevice;
using ondrevo::test::FailedCallsBySector;
using ondrevo::test::FuseFailingOptions;
using ondrevo::test::FuseReadCall;
using ondrevo::test::MakeZeroedTwin;

namespace {

constexpr uint64_t MiB = 1024 * 1024;

std::vector<uint8_t> PatternImage(uint64_t bytes)
{
    std::vector<uint8_t> image(bytes);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + i / 512);
    return image;
}

class FuseFailingImageTest : public ::testing::Test
{
protected:
    ScratchFolder m_folder;

    void TearDown() override { ondrevo::platform::SetReadFilter(nullptr); }
};

std::set<uint64_t> SectorsOf(const std::vector<UnreadableRun>& runs)
{
    std::set<uint64_t> sectors;
    for (const UnreadableRun& run : runs)
        for (uint64_t s = run.Start / 512; s < run.End / 512; ++s)
            sectors.insert(s);
    return sectors;
}

TEST_F(FuseFailingImageTest, AReadMeetingABadSectorComesBackShortAndTheSectorAloneFails)
{
    const std::vector<uint8_t> image = PatternImage(2 * MiB);
    WriteFileBytes(m_folder / "disk.img", image);
    constexpr uint64_t Bad = 1000; // byte 512000, in the fourth 128 KiB request of a 1 MiB read
    CFuseFailingImage failing(m_folder / "disk.img", {Bad});
    ONDREVO_REQUIRE_FUSE(failing);
    SCOPED_TRACE(failing.ErrorOutput());
    EXPECT_EQ(failing.Path().filename(), "disk.img");
    CUniqueFd fd(::open(failing.Path().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.IsValid());
    EXPECT_EQ(failing.ReadCount(), 0u);

    std::vector<uint8_t> buffer(MiB);
    const ssize_t got = ::pread(fd.Get(), buffer.data(), MiB, 0);
    EXPECT_GT(got, 0);
    EXPECT_LE(static_cast<uint64_t>(got), Bad * 512);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + std::max<ssize_t>(got, 0), image.begin()));
    const uint64_t readsOfTheLargeRead = failing.ReadCount();
    EXPECT_GT(readsOfTheLargeRead, 1u);
    EXPECT_EQ(failing.FailedReadCount(), 1u);

    errno = 0;
    EXPECT_EQ(::pread(fd.Get(), buffer.data(), 512, Bad * 512), -1);
    EXPECT_EQ(errno, EIO);
    for (uint64_t sector : {Bad - 1, Bad + 1}) {
        ASSERT_EQ(::pread(fd.Get(), buffer.data(), 512, static_cast<off_t>(sector * 512)), 512) << sector;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 512, image.begin() + sector * 512)) << sector;
    }
    // Past the bad sector a large read is whole again; at the end of the image it is short.
    EXPECT_EQ(::pread(fd.Get(), buffer.data(), MiB, (Bad + 1) * 512), static_cast<ssize_t>(MiB));
    EXPECT_EQ(::pread(fd.Get(), buffer.data(), MiB, 2 * MiB - 1024), 1024);
    EXPECT_GE(failing.ReadCount(), readsOfTheLargeRead + 5);
    EXPECT_EQ(failing.FailedReadCount(), 2u);
}

TEST_F(FuseFailingImageTest, TheSalvagingReadLosesExactlyTheBadSectors)
{
    const std::vector<uint8_t> image = PatternImage(3 * MiB);
    WriteFileBytes(m_folder / "disk.img", image);
    std::vector<uint64_t> hundredInARow, everyEighth;
    for (uint64_t s = 900; s < 1000; ++s)
        hundredInARow.push_back(s);
    for (uint64_t s = MiB / 512 + 3; s < 2 * MiB / 512; s += 8)
        everyEighth.push_back(s);
    struct Case
    {
        const char* name;
        std::vector<uint64_t> bad;
        uint64_t position;
    };
    const Case cases[] = {
        {"one bad sector", {1201}, 0},
        {"one bad sector, read from an odd place", {1201}, 4096 + 100},
        {"a hundred in a row", hundredInARow, 0},
        {"every eighth across 1 MiB", everyEighth, MiB - 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeZeroedTwin(m_folder / "disk.img", c.bad, m_folder / "zeroed.img");
        const std::vector<uint8_t> zeroed = ReadFileBytes(m_folder / "zeroed.img");
        CFuseFailingImage failing(m_folder / "disk.img", c.bad);
        ONDREVO_REQUIRE_FUSE(failing);
        SCOPED_TRACE(failing.ErrorOutput());
        CUniqueFd fd(::open(failing.Path().c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.IsValid());

        const uint64_t count = MiB + MiB / 2;
        std::vector<uint8_t> buffer(count, 0x11);
        const RangeReadResult read = ReadRangeSalvaging(fd.Get(), c.position, buffer.data(), count, 0);

        EXPECT_EQ(read.Known, count);
        std::set<uint64_t> failed;
        for (const UnreadableRun& run : read.Failed) {
            EXPECT_EQ(run.Error, EIO);
            for (uint64_t s = run.Start / 512; s < run.End / 512; ++s)
                failed.insert(s);
        }
        EXPECT_EQ(failed, std::set<uint64_t>(c.bad.begin(), c.bad.end()));
        EXPECT_EQ(read.UnreadableBytes(), c.bad.size() * 512);
        // Zeros stand in for the bad sectors: the buffer is the zeroed twin's bytes, the rest the image's.
        size_t wrong = 0;
        for (uint64_t i = 0; i < count; ++i)
            wrong += buffer[i] != zeroed[c.position + i];
        EXPECT_EQ(wrong, 0u);
        EXPECT_GE(failing.FailedReadCount(), c.bad.size());
    }
}

TEST_F(FuseFailingImageTest, NoMountIsLeftBehindEvenWithTheImageStillOpen)
{
    WriteFileBytes(m_folder / "disk.img", PatternImage(64 * 1024));
    std::filesystem::path served;
    CUniqueFd stillOpen;
    {
        CFuseFailingImage failing(m_folder / "disk.img", {3});
        ONDREVO_REQUIRE_FUSE(failing);
        served = failing.Path();
        stillOpen = CUniqueFd(::open(served.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(stillOpen.IsValid());
    }
    EXPECT_FALSE(std::filesystem::exists(served));
    EXPECT_FALSE(std::filesystem::exists(served.parent_path()));
    std::ifstream mountList("/proc/self/mounts");
    std::stringstream mounts;
    mounts << mountList.rdbuf();
    EXPECT_EQ(mounts.str().find(served.parent_path().string()), std::string::npos) << mounts.str();
}

// Each bad sector is asked for at most twice, by the read that meets it and by itself, never in the
// same failed request twice; once found, no read asks for it again, whatever descriptor reads.
TEST_F(FuseFailingImageTest, ABadSectorIsAskedForAtMostTwiceAndThenNeverAgain)
{
    const std::vector<uint8_t> image = PatternImage(4 * MiB);
    WriteFileBytes(m_folder / "disk.img", image);
    std::set<uint64_t> bad = {5, 1201, 1202, 4000, 4003, 6000};
    for (uint64_t s = 7000; s < 7100; ++s)
        bad.insert(s);
    FuseFailingOptions options;
    options.LogCalls = true;
    CFuseFailingImage failing(m_folder / "disk.img", {bad.begin(), bad.end()}, options);
    ONDREVO_REQUIRE_FUSE(failing);
    SCOPED_TRACE(failing.ErrorOutput());

    std::vector<uint8_t> buffer(4 * MiB);
    for (uint64_t position : {uint64_t{0}, 3 * MiB}) {
        CUniqueFd fd(::open(failing.Path().c_str(), O_RDONLY | O_CLOEXEC));
        const RangeReadResult read = ReadRangeSalvaging(fd.Get(), position, buffer.data(), MiB, 0);
        std::set<uint64_t> expected;
        for (uint64_t s : bad)
            if (s >= position / 512 && s < (position + MiB) / 512)
                expected.insert(s);
        EXPECT_EQ(SectorsOf(read.Failed), expected) << position;
    }
    std::vector<FuseReadCall> calls = failing.Calls();
    std::map<uint64_t, size_t> failures = FailedCallsBySector(calls, bad);
    EXPECT_EQ(failures.count(UINT64_MAX), 0u);
    for (const auto& [sector, count] : failures)
        EXPECT_LE(count, 2u) << "sector " << sector;
    std::set<std::pair<uint64_t, uint64_t>> failedRequests;
    for (const FuseReadCall& call : calls) {
        if (call.Result < 0) {
            EXPECT_TRUE(failedRequests.insert({call.Offset, call.Size}).second)
                << "asked again: " << call.Offset << " " << call.Size;
        }
    }

    // The whole image through another descriptor: only the bad sectors not met before fail.
    const size_t callsBefore = calls.size();
    CUniqueFd fd(::open(failing.Path().c_str(), O_RDONLY | O_CLOEXEC));
    const RangeReadResult whole = ReadRangeSalvaging(fd.Get(), 0, buffer.data(), 4 * MiB, 0);
    EXPECT_EQ(SectorsOf(whole.Failed), bad);
    calls = failing.Calls();
    failures =
        FailedCallsBySector({calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end()}, bad);
    const std::set<uint64_t> notMetBefore = {4000, 4003, 6000};
    for (const auto& [sector, count] : failures) {
        EXPECT_EQ(notMetBefore.count(sector), 1u) << "sector " << sector;
        EXPECT_LE(count, 2u) << "sector " << sector;
    }
}

// A block device is read through the page cache, which fails the whole page around a bad sector; the
// salvaging read takes such a range up again past the cache, so a bad sector costs only itself.
TEST_F(FuseFailingImageTest, ABadSectorOfABlockDeviceCostsOnlyItself)
{
    const std::vector<uint8_t> image = PatternImage(2 * MiB);
    WriteFileBytes(m_folder / "disk.img", image);
    const std::set<uint64_t> bad = {173, 3000};
    CFuseFailingImage failing(m_folder / "disk.img", {bad.begin(), bad.end()});
    ONDREVO_REQUIRE_FUSE(failing);
    CLoopDevice loop(failing.Path());
    if (loop.Device().empty())
        GTEST_SKIP() << "no loop device here: " << loop.WhyNot();
    SCOPED_TRACE(loop.Device());
    const CUniqueFd fd = ondrevo::platform::OpenSourceReadOnly(loop.Device());
    ASSERT_TRUE(fd.IsValid()) << std::strerror(errno);

    std::vector<uint8_t> buffer(MiB, 0x11);
    const RangeReadResult read = ReadRangeSalvaging(fd.Get(), 0, buffer.data(), MiB, 0);
    EXPECT_EQ(read.Known, MiB);
    EXPECT_EQ(SectorsOf(read.Failed), std::set<uint64_t>{173});
    size_t wrong = 0;
    for (uint64_t i = 0; i < MiB; ++i)
        wrong += buffer[i] != (i / 512 == 173 ? 0 : image[i]);
    EXPECT_EQ(wrong, 0u);
    // A read that begins beside a bad sector, off the sector bounds, in the page that holds it.
    std::vector<uint8_t> part(3000);
    const RangeReadResult beside = ReadRangeSalvaging(fd.Get(), 3001 * 512 + 7, part.data(), part.size(), 0);
    EXPECT_TRUE(beside.Failed.empty());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), image.begin() + 3001 * 512 + 7));
}

// One read a thread makes: where, how much, and whether through a told handle or a plain descriptor.
struct ThreadRead
{
    uint64_t Position = 0;
    uint64_t Count = 0;
    bool ThroughToldHandle = true;
};

// Six threads read the loop device over the image with the sectors bad fail, each through its own
// descriptor, reads times the places place draws (its generator seeded seedStep * thread +
// sectorBytes): every byte must be the image's or, in a logical sector that holds a bad one, filler;
// no read may end early; and no bad sector may be asked for more than twice in all. Says why it could
// not run (no FUSE, no loop device), or nothing.
std::string ExpectThreadsGetWhatTheFailingDeviceHolds(
    const std::filesystem::path& imageFile, const std::vector<uint8_t>& image, const std::set<uint64_t>& bad,
    uint32_t sectorBytes, int reads, uint64_t seedStep,
    const std::function<ThreadRead(std::mt19937_64& places, int thread)>& place)
{
    FuseFailingOptions options;
    options.LogCalls = true;
    CFuseFailingImage failing(imageFile, {bad.begin(), bad.end()}, options);
    if (!failing.IsMounted())
        return "no FUSE mount here: " + failing.WhyNot();
    SCOPED_TRACE(failing.ErrorOutput());
    CLoopDevice loop(failing.Path(), sectorBytes);
    if (loop.Device().empty())
        return "no loop device here: " + loop.WhyNot();
    SCOPED_TRACE(loop.Device());
    ForgetUnreadableSectors();
    const size_t callsBefore = failing.Calls().size();
    std::set<uint64_t> badUnits;
    for (uint64_t sector : bad)
        badUnits.insert(sector * 512 / sectorBytes);

    std::atomic<size_t> wrong{0};
    std::atomic<size_t> early{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 6; ++thread) {
        threads.emplace_back([&, thread] {
            const CUniqueFd fd = ondrevo::platform::OpenSourceReadOnly(loop.Device());
            const CSalvagedSource source(fd.Get());
            std::mt19937_64 places(seedStep * static_cast<uint64_t>(thread) + sectorBytes);
            std::vector<uint8_t> buffer;
            for (int i = 0; i < reads; ++i) {
                const ThreadRead read = place(places, thread);
                buffer.assign(read.Count, 0x11);
                const RangeReadResult result =
                    read.ThroughToldHandle
                        ? ReadRangeSalvaging(source, read.Position, buffer.data(), read.Count, 0)
                        : ReadRangeSalvaging(fd.Get(), read.Position, buffer.data(), read.Count, 0);
                if (result.Known != read.Count) {
                    ++early;
                    continue;
                }
                for (uint64_t at = 0; at < read.Count; ++at) {
                    const uint64_t byte = read.Position + at;
                    wrong += buffer[at] != (badUnits.count(byte / sectorBytes) != 0 ? 0 : image[byte]);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(early.load(), 0u);
    EXPECT_EQ(wrong.load(), 0u);

    std::vector<FuseReadCall> calls = failing.Calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(callsBefore));
    EXPECT_EQ(ondrevo::test::SectorsAskedMoreThan(calls, bad, 2), "");
    return {};
}

// Threads reading a failing block device at random places, on and off its sectors' bounds, across
// pages that hold a bad sector beside ones that read and across requests under way on other threads,
// each through its own descriptor: every byte is the image's or, in a logical sector that holds a bad
// one, filler; no read ends early; and each bad sector is asked for at most twice in all, with 512-
// and 4096-byte logical sectors.
TEST_F(FuseFailingImageTest, ThreadsReadingAFailingBlockDeviceGetEveryByteAndAskEachBadSectorAtMostTwice)
{
    constexpr uint64_t Bytes = 8 * MiB;
    const std::vector<uint8_t> image = PatternImage(Bytes);
    WriteFileBytes(m_folder / "disk.img", image);
    for (const uint32_t sectorBytes : {512u, 4096u}) {
        SCOPED_TRACE(sectorBytes);
        std::mt19937_64 random(sectorBytes);
        std::set<uint64_t> bad;
        for (uint64_t s = 9000; s < 9010; ++s)
            bad.insert(s);
        while (bad.size() < 50)
            bad.insert(random() % (Bytes / 512));
        // Half the threads keep their handle told, half tell it at each read.
        const std::string skip = ExpectThreadsGetWhatTheFailingDeviceHolds(
            m_folder / "disk.img", image, bad, sectorBytes, 40, 1, [](std::mt19937_64& places, int thread) {
                const uint64_t position = places() % Bytes;
                const uint64_t count = std::min<uint64_t>(1 + places() % (300 * 1024), Bytes - position);
                return ThreadRead{position, count, thread % 2 == 0};
            });
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
}

// The failing sector for a read filter: a read that wants it stops there, as on a disk.
std::atomic<uint64_t> g_failingSector{UINT64_MAX};

uint64_t FailAtSector(int, uint64_t position, uint64_t count)
{
    const uint64_t bad = g_failingSector.load() * 512;
    if (position + count <= bad || position >= bad + 512)
        return count;
    return position >= bad ? 0 : bad - position;
}

// A block device's small reads asked again are given by the pages its reads kept, without a request
// of the device, and give what the device holds; and once a request failed over a sector that a kept
// page holds, the page is let go: the sector is read as unreadable, never as the bytes kept before.
TEST_F(FuseFailingImageTest, RepeatedSmallReadsOfABlockDeviceCostNoRequestAndNeverGiveASectorThatFailed)
{
    constexpr uint64_t Bytes = 4 * MiB;
    const std::vector<uint8_t> image = PatternImage(Bytes);
    WriteFileBytes(m_folder / "disk.img", image);
    for (const uint32_t sectorBytes : {512u, 4096u}) {
        SCOPED_TRACE(sectorBytes);
        CLoopDevice loop(m_folder / "disk.img", sectorBytes);
        if (loop.Device().empty())
            GTEST_SKIP() << "no loop device here: " << loop.WhyNot();
        SCOPED_TRACE(loop.Device());
        ForgetUnreadableSectors();
        const CUniqueFd fd = ondrevo::platform::OpenSourceReadOnly(loop.Device());
        ASSERT_TRUE(fd.IsValid()) << std::strerror(errno);
        const CSalvagedSource source(fd.Get());

        std::mt19937_64 random(sectorBytes);
        std::vector<std::pair<uint64_t, uint64_t>> places;
        for (int i = 0; i < 200; ++i) {
            const uint64_t position = random() % (Bytes - 8192);
            places.emplace_back(position, 1 + random() % 8192);
        }
        const auto readAll = [&] {
            size_t wrong = 0;
            std::vector<uint8_t> buffer;
            for (const auto& [position, count] : places) {
                buffer.assign(count, 0x11);
                const RangeReadResult read = ReadRangeSalvaging(source, position, buffer.data(), count, 0);
                wrong += read.Known != count || !read.Failed.empty() ||
                         !std::equal(buffer.begin(), buffer.end(), image.begin() + position);
            }
            return wrong;
        };
        EXPECT_EQ(readAll(), 0u);
        const uint64_t requests = ondrevo::platform::CountSourceReads().Begun;
        EXPECT_EQ(readAll(), 0u);
        EXPECT_EQ(ondrevo::platform::CountSourceReads().Begun, requests)
            << "reads asked again went to the device";

        // A sector in a page kept fails from now on; a read from far before it (of pages not kept)
        // meets it in one request.
        ForgetUnreadableSectors();
        const CSalvagedSource fresh(fd.Get());
        const uint64_t sector = 2 * MiB / 512 + 40;
        std::vector<uint8_t> page(4096);
        ASSERT_EQ(ReadRangeSalvaging(fresh, sector * 512, page.data(), page.size(), 0).Known, page.size());
        g_failingSector = sector;
        ondrevo::platform::SetReadFilter(&FailAtSector);
        const uint64_t from = sector * 512 - 96 * 1024;
        std::vector<uint8_t> buffer(sector * 512 + 32 * 1024 - from, 0x11);
        const RangeReadResult across = ReadRangeSalvaging(fresh, from, buffer.data(), buffer.size(), 0);
        const RangeReadResult again = ReadRangeSalvaging(fresh, sector * 512, page.data(), page.size(), 0);
        ondrevo::platform::SetReadFilter(nullptr);
        const std::set<uint64_t> unit = [&] {
            std::set<uint64_t> sectors;
            for (uint64_t s = sector; s < sector + sectorBytes / 512; ++s)
                sectors.insert(s);
            return sectors;
        }();
        EXPECT_EQ(SectorsOf(across.Failed), unit);
        EXPECT_EQ(SectorsOf(again.Failed), unit);
        EXPECT_TRUE(std::all_of(page.begin(), page.begin() + sectorBytes, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(
            std::equal(page.begin() + sectorBytes, page.end(), image.begin() + sector * 512 + sectorBytes));
    }
}

// Threads making small reads of a failing block device, over and over in a stretch thick with bad
// sectors (alone and in runs): each read gives what the device holds (filler in a logical sector that
// holds a bad one), whether from a request or from the pages reads kept, none ends early, and each bad
// sector is asked for at most twice in all.
TEST_F(FuseFailingImageTest, ThreadsMakingSmallReadsNearBadSectorsGetWhatTheDeviceHolds)
{
    constexpr uint64_t Bytes = 4 * MiB;
    constexpr uint64_t Stretch = 512 * 1024;
    const std::vector<uint8_t> image = PatternImage(Bytes);
    WriteFileBytes(m_folder / "disk.img", image);
    for (const uint32_t sectorBytes : {512u, 4096u}) {
        SCOPED_TRACE(sectorBytes);
        std::mt19937_64 random(sectorBytes + 7);
        const uint64_t first = MiB / 512;
        std::set<uint64_t> bad;
        for (uint64_t s = first + 300; s < first + 306; ++s)
            bad.insert(s);
        while (bad.size() < 30)
            bad.insert(first + random() % (Stretch / 512));
        const std::string skip = ExpectThreadsGetWhatTheFailingDeviceHolds(
            m_folder / "disk.img", image, bad, sectorBytes, 300, 31, [](std::mt19937_64& places, int) {
                const uint64_t position = MiB - 16 * 1024 + places() % (Stretch + 32 * 1024);
                return ThreadRead{position, 1 + places() % (12 * 1024), true};
            });
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
}

} // namespace
