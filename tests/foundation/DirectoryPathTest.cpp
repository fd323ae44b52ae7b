/*
 * Tests CreateDirectoryPath, which makes each missing folder of a path and returns false when it
 * refuses or fails. The two-argument form creates a relative path below a base folder. Each test
 * runs in its own scratch folder, made afresh in SetUp and removed in TearDown.
 */
#include "foundation/DirectoryPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

class DirectoryPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name joins the test's name and the process id, so neither tests nor
        // concurrent runs share a folder. remove_all then clears anything a crashed run left.
        m_root = ondrevo::test::BuildScratchDir() /
                 ("dirs-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }
    fs::path m_root;
};

TEST_F(DirectoryPathTest, CreatesEveryFolderAndKeepsTheText)
{
    const std::wstring path = (m_root / "a" / "b" / "c").wstring();
    const std::wstring copy = path;
    EXPECT_TRUE(CreateDirectoryPath(path));
    EXPECT_EQ(path, copy);
    EXPECT_TRUE(fs::is_directory(m_root / "a" / "b" / "c"));
    // A second call over folders that all exist still returns true.
    EXPECT_TRUE(CreateDirectoryPath(path)) << "existing folders are fine";

    // Doubled and trailing slashes count as single separators. Only one folder, y, is made under
    // x, and no empty-named one.
    EXPECT_TRUE(CreateDirectoryPath(m_root.wstring() + L"//x///y/"));
    EXPECT_TRUE(fs::is_directory(m_root / "x" / "y"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "x"), fs::directory_iterator()), 1);
}

TEST_F(DirectoryPathTest, RefusesDotPartsAndFiles)
{
    // A ".." part is refused before anything is made, so not even "a" is created.
    EXPECT_FALSE(CreateDirectoryPath((m_root / "a" / ".." / "b").wstring()));
    EXPECT_FALSE(fs::exists(m_root / "a"));
    EXPECT_FALSE(CreateDirectoryPath(m_root.wstring(), L"x/./y"));
    EXPECT_FALSE(CreateDirectoryPath(m_root.wstring(), L"../escaped"));
    EXPECT_FALSE(fs::exists(m_root.parent_path() / "escaped"));
    EXPECT_FALSE(CreateDirectoryPath(L""));

    fs::create_directories(m_root / "d");
    std::FILE* file = std::fopen((m_root / "d" / "file").c_str(), "w");
    std::fclose(file);
    // A path that runs through a plain file fails.
    EXPECT_FALSE(CreateDirectoryPath((m_root / "d" / "file" / "sub").wstring()));
}

TEST_F(DirectoryPathTest, BelowBaseNeverFollowsALink)
{
    const fs::path base = m_root / "result";
    const fs::path outside = m_root / "outside";
    fs::create_directories(base);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, base / "C");

    // Below the base, a part that is a symlink makes the call fail, so nothing is created in the
    // folder it points to.
    EXPECT_FALSE(CreateDirectoryPath(base.wstring(), L"C/Documents"));
    EXPECT_FALSE(fs::exists(outside / "Documents"));

    EXPECT_TRUE(CreateDirectoryPath(base.wstring(), L"D/Documents/\u00e9t\u00e9"));
    // The wide name is created on disk as its UTF-8 bytes.
    EXPECT_TRUE(fs::is_directory(base / "D" / "Documents" / "\xc3\xa9t\xc3\xa9"));

    // The base folder itself may be reached through a link.
    fs::create_directory_symlink(base, m_root / "link-to-result");
    EXPECT_TRUE(CreateDirectoryPath((m_root / "link-to-result").wstring(), L"E"));
    EXPECT_TRUE(fs::is_directory(base / "E"));
}

} // namespace
