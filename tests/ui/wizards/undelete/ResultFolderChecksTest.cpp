#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "UndeleteTestSupport.h"
#include "ui/wizards/undelete/FolderVolumeLetter.h"
#include "ui/wizards/undelete/ResultFolderChecks.h"

using namespace ondrevo::undelete;
namespace fs = std::filesystem;

namespace {

std::string TestFileName(long offset = 0)
{
    return "test_file" + std::to_string(static_cast<long>(::gettid()) + offset) + ".txt";
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

size_t EntryCount(const fs::path& folder)
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(ResultFolderChecks, TrailingSeparatorIsAddedOnce)
{
    EXPECT_EQ(WithTrailingSeparator("/out"), "/out/");
    EXPECT_EQ(WithTrailingSeparator("/out/"), "/out/");
    EXPECT_EQ(WithTrailingSeparator("/"), "/");
}

TEST(ResultFolderChecks, WriteTestLeavesNothingBehind)
{
    ondrevo::test::CTempFolder folder;
    EXPECT_TRUE(RunWriteTest(folder.Path().string()));
    EXPECT_TRUE(RunWriteTest(folder.Slashed()));
    EXPECT_EQ(EntryCount(folder.Path()), 0u);
    EXPECT_FALSE(RunWriteTest((folder.Path() / "missing").string()));
}

TEST(ResultFolderChecks, WriteTestLeavesAFileOrLinkOfItsNameAlone)
{
    ondrevo::test::CTempFolder folder;
    const fs::path target = folder.Path() / "target.txt";
    std::ofstream(target) << "keep me";
    std::ofstream(folder.Path() / TestFileName()) << "user data";
    fs::create_symlink(target, folder.Path() / TestFileName(1));

    EXPECT_TRUE(RunWriteTest(folder.Path().string()));
    EXPECT_EQ(ReadAll(folder.Path() / TestFileName()), "user data");
    EXPECT_TRUE(fs::is_symlink(folder.Path() / TestFileName(1)));
    EXPECT_EQ(ReadAll(target), "keep me");
    EXPECT_EQ(EntryCount(folder.Path()), 3u);
}

TEST(ResultFolderChecks, ReadOnlyFolderFailsTheWriteTest)
{
    // Root passes permission bits, so a read-only mount is the real test where it can be made.
    ondrevo::test::CScopedTmpfs mount("64k", true);
    if (mount.IsMounted()) {
        EXPECT_FALSE(RunWriteTest(mount.Path().string()));
        return;
    }
    if (::geteuid() == 0)
        GTEST_SKIP() << "root without mount rights: no read-only folder to test";
    ondrevo::test::CTempFolder folder;
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(RunWriteTest(folder.Path().string()));
}

TEST(ResultFolderChecks, VerdictByFolderAndFreeSpace)
{
    ondrevo::test::CTempFolder folder;
    const std::string good = folder.Slashed();
    struct Case
    {
        std::string folder;
        uint64_t selected;
        std::optional<uint64_t> free;
        ResultFolderVerdict verdict;
    } cases[] = {
        {good, 1000, 1001, ResultFolderVerdict::Accepted},
        {good, 0, 1, ResultFolderVerdict::Accepted},
        {good, 1000, 1000, ResultFolderVerdict::NotEnoughSpace},
        {good, 1000, 10, ResultFolderVerdict::NotEnoughSpace},
        {good, 0, std::nullopt, ResultFolderVerdict::NotEnoughSpace},
        {good + "missing/", 0, 1000, ResultFolderVerdict::Invalid},
        {"relative/", 0, 1000, ResultFolderVerdict::Invalid},
    };
    for (const Case& c : cases) {
        const auto free = [&](const std::string&) { return c.free; };
        EXPECT_EQ(CheckResultFolder(c.folder, c.selected, free), c.verdict) << c.folder << " " << c.selected;
    }
}

TEST(ResultFolderChecks, FreeSpaceOfARealFolder)
{
    ondrevo::test::CScopedTmpfs mount("64k");
    if (!mount.IsMounted())
        GTEST_SKIP() << "no tmpfs";
    const std::optional<uint64_t> free = QueryFreeSpace(mount.Path().string());
    ASSERT_TRUE(free);
    EXPECT_LE(*free, 64u * 1024);
    EXPECT_EQ(CheckResultFolder(mount.Path().string(), 1u << 20, &QueryFreeSpace),
              ResultFolderVerdict::NotEnoughSpace);
}

TEST(ResultFolderChecks, DriveLetterIsFilledAsText)
{
    EXPECT_EQ(FillDriveLetter(L"on disk %c:.", 'D'), L"on disk D:.");
    EXPECT_EQ(FillDriveLetter(L"on disk %c:.", 0), L"on disk ?:.");
    EXPECT_EQ(FillDriveLetter(L"%c and %c, %d %s %%c", 'E'), L"E and E, %d %s %E");
    EXPECT_EQ(FillDriveLetter(L"none", 'E'), L"none");
}

TEST(FolderVolumeLetter, FolderMapsToTheVolumeItLiesOn)
{
    ondrevo::test::CTempFolder folder;
    using ondrevo::platform::VolumeInfo;
    VolumeInfo elsewhere;
    elsewhere.Letter = 'C';
    elsewhere.DevicePath = "/dev/null";
    elsewhere.MountPoint = "/proc";
    VolumeInfo here;
    here.Letter = 'E';
    here.MountPoint = folder.Path().parent_path().string();
    const std::vector<VolumeInfo> volumes{elsewhere, here};

    EXPECT_EQ(FolderVolumeLetter(folder.Slashed(), volumes), 'E');
    // Not yet made: its nearest existing ancestor counts.
    EXPECT_EQ(FolderVolumeLetter(folder.Slashed() + "new/deeper", volumes), 'E');
    EXPECT_EQ(FolderVolumeLetter(folder.Slashed(), {elsewhere}), 0);
    EXPECT_EQ(FolderVolumeLetter("relative/path", volumes), 0);
    EXPECT_EQ(FolderVolumeLetter("", volumes), 0);
}
