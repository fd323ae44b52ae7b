#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>

#include "DiskTestSupport.h"
#include "disk/LogicalDisk.h"
#include "disk/PhysicalDisk.h"
#include "support/FailingSectors.h"

using namespace disktest;

namespace {

constexpr uint64_t kBlock = 8 * 1024 * 1024;

struct Progress
{
    std::vector<int> percents;
    std::atomic<int32_t>* cancelAfterFirst = nullptr;
};

int Record(void* context, int percent)
{
    auto* progress = static_cast<Progress*>(context);
    progress->percents.push_back(percent);
    if (progress->cancelAfterFirst != nullptr)
        progress->cancelAfterFirst->store(1);
    return 0;
}

class DiskImageTest : public ::testing::Test
{
protected:
    ScratchFolder m_folder;
    LogCapture m_log{m_folder, Overwrite};

    // A volume image of the given size whose bytes all differ from their neighbours' blocks.
    fs::path Volume(uint64_t size)
    {
        std::vector<uint8_t> bytes(size);
        // Each 512-byte sector carries its own number, so a misplaced block shows.
        for (uint64_t at = 0; at + 8 <= size; at += 512)
            ondrevo::StoreU64LE(&bytes[at], at / 512 + 1);
        const auto boot = NtfsBootSector(8, size / 512, 4, 0xF6, 1);
        std::copy(boot.begin(), boot.end(), bytes.begin());
        WriteFileBytes(m_folder / "source.img", bytes);
        return m_folder / "source.img";
    }

    DiskImageJob Job(Progress& progress, const std::string& target = "copy.img")
    {
        DiskImageJob job;
        job.TargetPath = (m_folder / target).wstring();
        job.CallbackContext = &progress;
        job.ProgressCallback = Record;
        return job;
    }

    static DiskSource VolumeSource(const fs::path& path)
    {
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = path.wstring();
        return source;
    }
};

TEST_F(DiskImageTest, VolumeCopiesAreByteIdenticalAndReportWholePercents)
{
    struct Case
    {
        uint64_t size;
        std::vector<int> percents;
    };
    const Case cases[] = {{kBlock, {100}}, {kBlock + 512, {99, 100}}, {3 * 512, {100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path source = Volume(c.size);
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(VolumeSource(source)), 0);
        Progress progress;
        EXPECT_EQ(disk.SaveImage(Job(progress)), 0);
        EXPECT_EQ(progress.percents, c.percents);
        EXPECT_EQ(ReadFileBytes(m_folder / "copy.img"), ReadFileBytes(source));
        EXPECT_EQ(fs::status(m_folder / "copy.img").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(DiskImageTest, AnNtfsVolumeIsCopiedWithTheSectorsPastItsFileSystem)
{
    if (!HaveTool("mkntfs"))
        GTEST_SKIP() << "mkntfs missing";
    // mkntfs counts one sector less than the volume holds: the last keeps the backup boot sector.
    const fs::path source = m_folder / "ntfs.img";
    int status = 0;
    RunCommand("truncate -s 24M '" + source.string() + "' && mkntfs -F -Q -q '" + source.string() +
                   "' >/dev/null 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    const uint64_t size = fs::file_size(source);
    DriveMapScope map("N=" + source.string());
    for (bool byLetter : {true, false}) {
        SCOPED_TRACE(byLetter ? "drive letter" : "volume image");
        CLogicalDisk disk;
        ASSERT_EQ(byLetter ? disk.Open('N') : disk.Open(VolumeSource(source)), 0);
        ASSERT_EQ(disk.FileSystem, FileSystemKind::NTFS);
        ASSERT_LT(disk.Size, size);
        EXPECT_EQ(disk.GetImageSize(), size);
        Progress progress;
        EXPECT_EQ(disk.SaveImage(Job(progress)), 0);
        EXPECT_EQ(progress.percents.back(), 100);
        EXPECT_EQ(fs::file_size(m_folder / "copy.img"), size);
        EXPECT_EQ(ReadFileBytes(m_folder / "copy.img"), ReadFileBytes(source));
    }
}

TEST_F(DiskImageTest, WholeDiskCopyIsByteIdentical)
{
    const auto image = ImageWith(2 * kBlock / 512 + 7, {{0, PartitionSector({{0x07, 64, 100}})}});
    WriteFileBytes(m_folder / "disk.img", image);
    CPhysicalDisk disk;
    ASSERT_EQ(disk.Open((m_folder / "disk.img").wstring(), true), 0);
    Progress progress;
    EXPECT_EQ(disk.SaveImage(Job(progress)), 0);
    EXPECT_EQ(progress.percents.back(), 100);
    EXPECT_EQ(ReadFileBytes(m_folder / "copy.img"), image);
}

TEST_F(DiskImageTest, CancelStopsAfterTheBlockAndKeepsThePartialFile)
{
    const fs::path source = Volume(3 * kBlock);
    std::atomic<int32_t> cancel{0};

    CLogicalDisk logical;
    ASSERT_EQ(logical.Open(VolumeSource(source)), 0);
    Progress reported;
    reported.cancelAfterFirst = &cancel;
    DiskImageJob job = Job(reported);
    job.CancelFlag = &cancel;
    std::atomic<uint64_t> written{UINT64_MAX};
    job.BytesWritten = &written;
    EXPECT_EQ(logical.SaveImage(job), 0);
    EXPECT_EQ(reported.percents, std::vector<int>{33});
    EXPECT_EQ(fs::file_size(m_folder / "copy.img"), kBlock);
    // Where the copy stopped, for the user to be told.
    EXPECT_EQ(written.load(), kBlock);

    // The whole-disk writer does not report a block during which the flag was set.
    const auto image = ImageWith(3 * kBlock / 512, {{0, PartitionSector({{0x07, 64, 100}})}});
    WriteFileBytes(m_folder / "disk.img", image);
    CPhysicalDisk physical;
    ASSERT_EQ(physical.Open((m_folder / "disk.img").wstring(), true), 0);
    cancel = 1;
    Progress silent;
    DiskImageJob physicalJob = Job(silent, "disk-copy.img");
    physicalJob.CancelFlag = &cancel;
    physicalJob.BytesWritten = &written;
    EXPECT_EQ(physical.SaveImage(physicalJob), 0);
    EXPECT_TRUE(silent.percents.empty());
    EXPECT_EQ(fs::file_size(m_folder / "disk-copy.img"), 0u);
    EXPECT_EQ(written.load(), 0u);
}

// A copy of a failing disk that the user stopped is a partial file, told as stopped: it is never
// said to be an image that was written with zeros for some sectors.
TEST_F(DiskImageTest, AStoppedCopyOfAFailingDiskIsToldAsStopped)
{
    const fs::path volume = Volume(3 * kBlock);
    WriteFileBytes(m_folder / "disk.img",
                   ImageWith(3 * kBlock / 512, {{0, PartitionSector({{0x07, 64, 100}})}}));
    std::atomic<int32_t> cancel{0};
    for (const bool wholeDisk : {false, true}) {
        SCOPED_TRACE(wholeDisk ? "whole disk" : "volume");
        const fs::path source = wholeDisk ? m_folder / "disk.img" : volume;
        // A bad sector in the first block, read before the stop, and one in the last, never reached.
        ondrevo::test::CFailingSectors failing(source,
                                               {{4096 * 512, 4097 * 512}, {3 * kBlock - 512, 3 * kBlock}});
        CLogicalDisk logical;
        CPhysicalDisk physical;
        if (wholeDisk)
            ASSERT_EQ(physical.Open(source.wstring(), true), 0);
        else
            ASSERT_EQ(logical.Open(VolumeSource(source)), 0);
        cancel = 0;
        Progress reported;
        reported.cancelAfterFirst = &cancel;
        DiskImageJob job = Job(reported);
        job.CancelFlag = &cancel;
        EXPECT_EQ(wholeDisk ? physical.SaveImage(job) : logical.SaveImage(job), 0);
        EXPECT_EQ(fs::file_size(m_folder / "copy.img"), kBlock);
        EXPECT_GT(ondrevo::test::CFailingSectors::FailedReadCount(), 0u);

        // Not stopped, the same copy says that sectors were lost.
        Progress whole;
        EXPECT_EQ(wholeDisk ? physical.SaveImage(Job(whole)) : logical.SaveImage(Job(whole)),
                  ImageSectorsUnreadable);
        EXPECT_EQ(fs::file_size(m_folder / "copy.img"), 3 * kBlock);
    }
}

TEST_F(DiskImageTest, FailuresGiveErrorCodesAndKeepWhatWasCopied)
{
    const fs::path source = Volume(2 * kBlock);
    CLogicalDisk disk;
    ASSERT_EQ(disk.Open(VolumeSource(source)), 0);
    Progress progress;

    // Targets that are no regular file, or lie in a missing folder, are refused untouched.
    fs::create_symlink(source, m_folder / "link.img");
    EXPECT_EQ(disk.SaveImage(Job(progress, "link.img")), ImageTargetNotCreated);
    EXPECT_EQ(disk.SaveImage(Job(progress, "missing/copy.img")), ImageTargetNotCreated);
    DiskImageJob device = Job(progress);
    device.TargetPath = L"/dev/null";
    EXPECT_EQ(disk.SaveImage(device), ImageTargetNotCreated);
    EXPECT_EQ(fs::file_size(source), 2 * kBlock);

    // A write that stops short: the file-size limit stands in for a full volume.
    struct rlimit old
    {
    };
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = kBlock + 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::atomic<uint64_t> written{0};
    DiskImageJob limited = Job(progress);
    limited.BytesWritten = &written;
    const int writeResult = disk.SaveImage(limited);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(writeResult, ImageWriteFailed);
    EXPECT_EQ(fs::file_size(m_folder / "copy.img"), kBlock + 4096);
    EXPECT_EQ(written.load(), kBlock + 4096);

    // The source shrinks under the open disk: the second block ends early, what is left of it is
    // kept.
    fs::resize_file(source, kBlock + 512);
    progress.percents.clear();
    DiskImageJob shrunk = Job(progress);
    shrunk.BytesWritten = &written;
    EXPECT_EQ(disk.SaveImage(shrunk), ImageReadFailed);
    EXPECT_EQ(progress.percents, std::vector<int>{50});
    EXPECT_EQ(fs::file_size(m_folder / "copy.img"), kBlock + 512);
    EXPECT_EQ(written.load(), kBlock + 512);
}

} // namespace
