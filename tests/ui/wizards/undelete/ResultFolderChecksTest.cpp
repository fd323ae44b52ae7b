/*
 * Tests the undelete wizard's result-folder helpers: adding a trailing separator, the write test
 * that probes a folder, the verdict that combines folder validity with free space, the filling of
 * a drive letter or mount point into a message, and the mapping of a folder to its volume letter.
 * Free-space and volume lookups are passed in as functions, so most cases fake them. Two tests use
 * a small tmpfs mount to get a real read-only folder and real free space.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QString>

#include "UndeleteTestSupport.h"
#include "support/TestPaths.h"
#include "ui/kits/Desktop.h"
#include "ui/wizards/undelete/FolderVolumeLetter.h"
#include "ui/wizards/undelete/ResultFolderChecks.h"

using namespace ondrevo::undelete;
namespace fs = std::filesystem;

namespace {

std::string TestFileName(long offset = 0)
{
    // The name comes from the calling thread's id plus an offset. The tests put user files under
    // such names to check that the write test leaves files of its own name alone.
    return "test_file" + std::to_string(static_cast<long>(::gettid()) + offset) + ".txt";
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

size_t EntryCount(const fs::path& folder)
{
    // Counts only the folder's direct entries; subfolders are not descended into.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(ResultFolderChecks, TrailingSeparatorIsAddedOnce)
{
    // A separator is added when one is missing, never doubled, and the root stays "/".
    EXPECT_EQ(WithTrailingSeparator("/out"), "/out/");
    EXPECT_EQ(WithTrailingSeparator("/out/"), "/out/");
    EXPECT_EQ(WithTrailingSeparator("/"), "/");
}

TEST(ResultFolderChecks, WriteTestLeavesNothingBehind)
{
    ondrevo::test::CTempFolder folder;
    // The write test accepts paths with and without a separator and leaves the folder empty; a
    // folder that does not exist fails.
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
    // Offset 1 gives a second name, and this link checks that the write test does not write
    // through a symlink into its target.
    fs::create_symlink(target, folder.Path() / TestFileName(1));

    EXPECT_TRUE(RunWriteTest(folder.Path().string()));
    EXPECT_EQ(ReadAll(folder.Path() / TestFileName()), "user data");
    EXPECT_TRUE(fs::is_symlink(folder.Path() / TestFileName(1)));
    EXPECT_EQ(ReadAll(target), "keep me");
    // Three entries remain (target, file and link), so the write test added nothing.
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
    // Root ignores permission bits, so the chmod fallback would pass for root and prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root without mount rights: no read-only folder to test";
    ondrevo::test::CTempFolder folder;
    // The owner keeps read and execute but loses write.
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(RunWriteTest(folder.Path().string()));
}

TEST(ResultFolderChecks, VerdictByFolderAndFreeSpace)
{
    ondrevo::test::CTempFolder folder;
    const std::string good = folder.Slashed();
    // Free space must exceed the selection strictly: 1001 free for 1000 selected is accepted, but
    // 1000 for 1000 is not. Unknown free space (nullopt) fails even for zero bytes, and a missing
    // or relative folder is Invalid whatever the space.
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
        // The query ignores the folder it is asked about and returns the case's value.
        const auto free = [&](const std::string&) { return c.free; };
        EXPECT_EQ(CheckResultFolder(c.folder, c.selected, free), c.verdict) << c.folder << " " << c.selected;
    }
}

TEST(ResultFolderChecks, FreeSpaceOfARealFolder)
{
    ondrevo::test::CScopedTmpfs mount("64k");
    ONDREVO_REQUIRE_MOUNT(mount.IsMounted());
    // The desktop's own answer, as the folder page asks it.
    const FreeSpaceQuery free = [](const std::string& folder) {
        return Desktop().FreeSpace(QString::fromStdString(folder));
    };
    ASSERT_TRUE(free(mount.Path().string()));
    // A 64k tmpfs reports at most 65536 bytes free, so 1 MiB is too much while 1024 bytes fits.
    EXPECT_LE(*free(mount.Path().string()), 64u * 1024);
    EXPECT_EQ(CheckResultFolder(mount.Path().string(), 1u << 20, free), ResultFolderVerdict::NotEnoughSpace);
    EXPECT_EQ(CheckResultFolder(mount.Path().string(), 1024, free), ResultFolderVerdict::Accepted);
}

TEST(ResultFolderChecks, DriveLetterIsFilledAsText)
{
    EXPECT_EQ(FillDriveLetter(L"on disk %c:.", 'D'), L"on disk D:.");
    EXPECT_EQ(FillDriveLetter(L"on disk %c:.", 0), L"on disk ?:.");
    // Only %c is filled in: %d and %s stay as they are, and in %%c the trailing %c is still
    // replaced, leaving %E.
    EXPECT_EQ(FillDriveLetter(L"%c and %c, %d %s %%c", 'E'), L"E and E, %d %s %E");
    EXPECT_EQ(FillDriveLetter(L"none", 'E'), L"none");
    // A volume without a letter is named by its mount point, which takes the colon as well.
    EXPECT_EQ(FillDriveLetter(L"on disk %c: to save", 0, L"/media/usb %c"), L"on disk /media/usb %c to save");
    // A letter takes precedence over a mount point. Without a letter, the mount point replaces %c
    // together with a following colon, as in (/mnt), and any %c inside the mount point is not
    // filled again.
    EXPECT_EQ(FillDriveLetter(L"on disk %c:.", 'D', L"/media/usb"), L"on disk D:.");
    EXPECT_EQ(FillDriveLetter(L"(%c)", 0, L"/mnt"), L"(/mnt)");
}

TEST(FolderVolumeLetter, NearestExistingFolderIsMapped)
{
    ondrevo::test::CTempFolder folder;
    std::vector<std::string> asked;
    // Records every path it is asked about and knows only the temp folder.
    const FolderToVolumePath map = [&](const std::string& path) {
        asked.push_back(path);
        return path == folder.Path().string() ? std::optional<std::wstring>(L"E:\\scratch") : std::nullopt;
    };
    EXPECT_EQ(FolderVolumeLetter(folder.Slashed(), map), 'E');
    // Not yet made: its nearest existing ancestor counts.
    EXPECT_EQ(FolderVolumeLetter(folder.Slashed() + "new/deeper", map), 'E');
    // For a folder that does not exist yet, the last path asked is the temp folder, its nearest
    // existing ancestor.
    EXPECT_EQ(asked.back(), folder.Path().string());
    EXPECT_EQ(FolderVolumeLetter(folder.Path().parent_path().string(), map), 0);
    const size_t before = asked.size();
    EXPECT_EQ(FolderVolumeLetter("relative/path", map), 0);
    EXPECT_EQ(FolderVolumeLetter("", map), 0);
    // Relative and empty paths give 0 without calling the map at all.
    EXPECT_EQ(asked.size(), before);
    // A mapped path that begins with a share rather than a drive letter yields 0.
    EXPECT_EQ(FolderVolumeLetter(
                  folder.Slashed(),
                  [](const std::string&) { return std::optional<std::wstring>(L"\\\\server\\share"); }),
              0);
}
