#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "FolderSearchImages.h"
#include "engine/ChosenFolder.h"
#include "engine/folders/FolderSearch.h"
#include "foundation/LogFile.h"

namespace {

class FolderSearchTest : public FolderSearchImages
{
protected:
    FolderSearchTest() : FolderSearchImages("foldersearch") {}
};

TEST(ChosenFolderTest, ComparesNamesWithoutCaseOnWholeFolders)
{
    const CChosenFolder docs(L"c:\\Docs\\");
    EXPECT_EQ(docs.Components(), (std::vector<std::wstring>{L"DOCS"}));
    EXPECT_TRUE(docs.Contains(L"C:\\DOCS\\"));
    EXPECT_TRUE(docs.Contains(L"C:\\docs\\Old\\"));
    EXPECT_FALSE(docs.Contains(L"C:\\DOCS2\\"));
    EXPECT_FALSE(docs.Contains(L"D:\\DOCS\\"));
    EXPECT_FALSE(docs.IsRecycleBin());

    const CChosenFolder root(L"C:\\");
    EXPECT_TRUE(root.Components().empty());
    EXPECT_TRUE(root.Contains(L"C:\\anything\\"));

    for (const auto& [path, bin] : {std::pair{L"C:\\RECYCLER", true}, std::pair{L"C:\\RECYCLED\\", true},
                                    std::pair{L"C:\\$Recycle.Bin", true}, std::pair{L"C:\\Recycler", false},
                                    std::pair{L"C:\\RECYCLER\\S-1-5", false}})
        EXPECT_EQ(CChosenFolder(path).IsRecycleBin(), bin) << ondrevo::WideToUtf8(path);
}

// The drive root holds everything: its folder search finds what the whole-disk search finds.
TEST_F(FolderSearchTest, TheDriveRootFindsWhatTheWholeDiskSearchFinds)
{
    if (!m_haveImages)
        GTEST_SKIP() << "fixture images missing";
    for (const char* letter : {"C", "D"}) {
        SCOPED_TRACE(letter);
        Run(SearchMethod::Fast, {}, letter);
        const std::vector<std::wstring> wholeDisk = Paths();
        ASSERT_FALSE(wholeDisk.empty());
        Run(SearchMethod::Fast, {ondrevo::Utf8ToWide(letter) + L":\\"});
        EXPECT_EQ(Paths(), wholeDisk);
        EXPECT_EQ(m_engine.Progress.Mode.load(), SearchMode::Folders);
    }
}

// DOCS lost direct.txt and "Sub\gone inner.txt"; other files of it went through the recycle bin
// that the volume's root lists first, and were emptied from it: they come back under their
// names before deletion, on the drive searched (the index files name drive C). Nothing outside
// DOCS is reported, however the path is typed.
TEST_F(FolderSearchTest, FindsTheFolderInAnyCaseWithItsFilesFromTheRecycleBin)
{
    if (!m_haveImages)
        GTEST_SKIP() << "fixture images missing";
    const std::vector<std::wstring> fat = {
        L"C:\\DOCS\\Old Folder\\",
        L"C:\\DOCS\\Old Folder\\_ub\\",
        L"C:\\DOCS\\Old Folder\\_ub\\_.txt",
        L"C:\\DOCS\\Sub\\gone inner.txt",
        L"C:\\DOCS\\_irect.txt",
        L"C:\\DOCS\\emptied.txt",
        L"C:\\DOCS\\zero.txt",
    };
    const std::vector<std::wstring> ntfs = {
        L"D:\\DOCS\\Sub\\gone inner.txt",      L"D:\\DOCS\\Vista Folder\\", L"D:\\DOCS\\Vista Folder\\sub\\",
        L"D:\\DOCS\\Vista Folder\\sub\\b.txt", L"D:\\DOCS\\direct.txt",     L"D:\\DOCS\\via bin.txt",
    };
    for (const auto& [folders, expected] : {std::pair{std::vector<std::wstring>{L"C:\\DOCS"}, fat},
                                            std::pair{std::vector<std::wstring>{L"c:\\docs\\"}, fat},
                                            std::pair{std::vector<std::wstring>{L"D:\\DOCS"}, ntfs},
                                            std::pair{std::vector<std::wstring>{L"d:\\Docs"}, ntfs}}) {
        SCOPED_TRACE(ondrevo::WideToUtf8(folders.front()));
        Run(SearchMethod::Fast, folders);
        EXPECT_EQ(Paths(), expected);
        for (const FoundItem& item : m_items) {
            EXPECT_TRUE(item.Deleted);
            EXPECT_EQ(item.SourceIndex, static_cast<int32_t>(m_sources.Count()) - 1);
        }
        const auto items = ItemsByPath();
        const auto recycled =
            items.find(expected.front()[0] == L'C' ? L"C:\\DOCS\\emptied.txt" : L"D:\\DOCS\\via bin.txt");
        ASSERT_NE(recycled, items.end());
        EXPECT_EQ(recycled->second.Status, RecoveryStatus::VeryGood);
        EXPECT_EQ(recycled->second.Size, expected.front()[0] == L'C' ? 1600u : 1800u);
    }
    // The walk's stage, then the whole-volume progress of the record scan.
    Run(SearchMethod::Fast, {L"D:\\DOCS"});
    EXPECT_NE(std::find(m_stages.begin(), m_stages.end(), StageRunningCode(SearchStage::NtfsFolderScan)),
              m_stages.end());
    EXPECT_EQ(m_engine.Progress.MftEntriesScanned.load(), m_engine.Progress.MftEntryCount.load());
    Run(SearchMethod::Fast, {L"C:\\DOCS"});
    EXPECT_NE(std::find(m_stages.begin(), m_stages.end(), StageRunningCode(SearchStage::FatFolderScan)),
              m_stages.end());
    EXPECT_EQ(m_engine.Progress.Percent.load(), 100.0);
}

// A FAT16 root folder's location is a sector number; DIR's first cluster has that same number. The
// walk down to DIR and the walk of the root both enter it.
TEST_F(FolderSearchTest, AFat16FolderAtTheClusterNumberedLikeTheRootIsFound)
{
    const auto image = ondrevo::test::FixtureImage("fat16-root-number");
    if (!m_haveImages || image.empty())
        GTEST_SKIP() << "fixture images missing";
    ::setenv("ONDREVO_DRIVE_MAP", ("E=" + image.string()).c_str(), 1);
    const std::vector<std::wstring> expected = {
        L"E:\\DIR\\A deleted long name.bin",
        L"E:\\DIR\\_ONE.TXT",
        L"E:\\DIR\\_UB\\",
        L"E:\\DIR\\_UB\\_NNER.TXT",
    };
    for (const wchar_t* folder : {L"E:\\DIR", L"E:\\"}) {
        SCOPED_TRACE(ondrevo::WideToUtf8(folder));
        Run(SearchMethod::Fast, {folder});
        EXPECT_EQ(Paths(), expected);
    }
}

TEST_F(FolderSearchTest, AMissingFolderReportsNothing)
{
    if (!m_haveImages)
        GTEST_SKIP() << "fixture images missing";
    Run(SearchMethod::Fast, {L"C:\\DOCS\\Nowhere", L"D:\\Nowhere", L"C:\\DOCS\\keep.txt"});
    EXPECT_TRUE(m_items.empty());
    EXPECT_EQ(m_sources.Count(), 3u);
    EXPECT_EQ(m_engine.Progress.TargetCount.load(), 3u);

    for (const char letter : {'C', 'D'}) {
        CLogicalDisk disk;
        ASSERT_EQ(disk.Open(letter), 0);
        const std::wstring path = std::wstring(1, static_cast<wchar_t>(letter)) + L":\\DOCS\\Sub\\Deeper";
        EXPECT_EQ(letter == 'C' ? CFolderSearch(m_engine).SearchFat(disk, path)
                                : CFolderSearch(m_engine).SearchNtfs(disk, path),
                  -4);
    }
}

// Each target ends on its own and the search goes on: a folder that is not there (said in the
// debug log only), a letter without a disk, a volume of a file system that is not searched.
TEST_F(FolderSearchTest, EveryFailingTargetSaysWhyInTheLog)
{
    const auto fat12 = ondrevo::test::FixtureImage("fat12");
    if (!m_haveImages || fat12.empty())
        GTEST_SKIP() << "fixture images missing";
    ::setenv("ONDREVO_DRIVE_MAP",
             (std::string(::getenv("ONDREVO_DRIVE_MAP")) + ";E=" + fat12.string()).c_str(), 1);
    const std::filesystem::path logPath = m_dir / "run.log";
    ASSERT_EQ(theLog.Open(logPath.wstring(), OverwriteDebug, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
              0);
    Run(SearchMethod::RecycleBin, {L"D:\\RECYCLED", L"Q:\\RECYCLER", L"E:\\", L"C:\\RECYCLED"});
    theLog.Close();
    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    for (const char* line : {"Recycle Bin Search started", "Scanning folder \"D:\\RECYCLED\"",
                             "Folder \"D:\\RECYCLED\" not found", "Scanning folder \"Q:\\RECYCLER\"",
                             "Could not open logical disk", "Unknown file system (1) of logical disk E:",
                             "Scanning folder \"C:\\RECYCLED\""})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(Paths(), (std::vector<std::wstring>{L"C:\\WIN98\\letter.doc", L"C:\\WIN98\\notes.txt"}));
}

// A folder on a disk that is searched whole is no target of its own.
TEST_F(FolderSearchTest, AFolderOnASelectedDiskIsNotScannedAgain)
{
    if (!m_haveImages)
        GTEST_SKIP() << "fixture images missing";
    std::vector<uint32_t> indexes;
    m_selection.SelectedFolders = {{L"D:\\Photos", true}};
    DiskSource disk;
    disk.DriveLetter = 'D';
    disk.FileSystem = FileSystemKind::NTFS;
    m_selection.SelectedLogicalDisks = {disk};
    m_engine.Run(
        [&indexes](SearchProgress* p) {
            EXPECT_NE(p->StageCode.load(), StageRunningCode(SearchStage::NtfsFolderScan));
            if (p->StageCode == StageRunningCode(SearchStage::NtfsDiskScan))
                indexes.push_back(p->TargetIndex);
        },
        nullptr);
    EXPECT_EQ(m_engine.Progress.TargetCount.load(), 1u);
    EXPECT_EQ(m_engine.Progress.Mode.load(), SearchMode::Disks);
    ASSERT_FALSE(indexes.empty());
    EXPECT_EQ(*std::max_element(indexes.begin(), indexes.end()), 0u);

    Run(SearchMethod::Fast, {L"C:\\Photos", L"D:\\Photos"}, "D");
    EXPECT_EQ(m_engine.Progress.TargetCount.load(), 2u);
    EXPECT_EQ(m_engine.Progress.Mode.load(), SearchMode::FoldersAndDisks);
    const auto items = ItemsByPath();
    EXPECT_TRUE(items.count(L"C:\\Photos\\_ost.jpg"));
    EXPECT_TRUE(items.count(L"D:\\Photos\\lost.jpg"));
    EXPECT_TRUE(items.count(L"D:\\DOCS\\direct.txt"));
}

} // namespace
