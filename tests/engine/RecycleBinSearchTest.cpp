#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "FolderSearchImages.h"
#include "engine/SearchSelectionFolders.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"
#include "platform/KeyStore.h"
#include "support/FailingSectors.h"
#include "support/Files.h"
#include "support/FuseFailingImage.h"

namespace {

const wchar_t* const ShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::wstring Cache = L":\\Documents and Settings\\Ann\\Local Settings\\Temporary Internet Files";

class RecycleBinSearchTest : public FolderSearchImages
{
protected:
    RecycleBinSearchTest() : FolderSearchImages("recyclebinsearch") {}

    // Runs the search with the folders the wizard would choose for it.
    void RunChosen(SearchMethod method)
    {
        SearchSelection chosen;
        if (method == SearchMethod::RecycleBin) {
            std::vector<LogicalDriveInfo> drives(2);
            drives[0] = {'C', L"BINS32", 3, FileSystemKind::FAT32, 34u << 20, true};
            drives[1] = {'D', L"BINSNTFS", 3, FileSystemKind::NTFS, 12u << 20, true};
            SelectRecycleBinFolders(chosen, drives);
        } else {
            SelectTemporaryInternetFilesFolder(chosen, m_settings.KeyStore());
        }
        std::vector<std::wstring> folders;
        for (const SelectedFolder& folder : chosen.SelectedFolders)
            folders.push_back(folder.Path);
        Run(method, folders);
    }

    void SetCacheFolder(const std::wstring& folder)
    {
        ASSERT_EQ(m_settings.KeyStore().CreateKey(ShellFolders), 0);
        ASSERT_EQ(m_settings.KeyStore().SetValue(ShellFolders, L"Cache",
                                                 ondrevo::platform::RegistryValue::Text(folder)),
                  0);
    }
};

TEST(SearchSelectionFoldersTest, EveryDiskWithAKnownFileSystemGetsItsThreeBins)
{
    std::vector<LogicalDriveInfo> drives(4);
    drives[0] = {'C', L"", 3, FileSystemKind::NTFS, 1000, true};
    drives[1] = {'E', L"", 5, FileSystemKind::CDFS, 1000, true};
    drives[2] = {'F', L"", 2, FileSystemKind::FAT12, 0, true}; // no medium
    drives[3] = {'G', L"", 2, FileSystemKind::FAT16, 1000, true};
    SearchSelection selection;
    SelectRecycleBinFolders(selection, drives);
    std::vector<std::wstring> paths;
    for (const SelectedFolder& folder : selection.SelectedFolders) {
        paths.push_back(folder.Path);
        EXPECT_FALSE(folder.OnSelectedDisk);
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"C:\\RECYCLER", L"C:\\RECYCLED", L"C:\\$RECYCLE.BIN",
                                                L"G:\\RECYCLER", L"G:\\RECYCLED", L"G:\\$RECYCLE.BIN"}));
}

// Every item found in a bin is reported, named after its index entry where there is one (with the
// drive of the searched disk), in its bin otherwise. On FAT a deleted 8.3 name has lost its first
// character, so a deleted "$R" file is no longer named like its "$I" file.
TEST_F(RecycleBinSearchTest, ReportsEveryBinnedItemUnderItsNameBeforeDeletion)
{
    if (!m_haveImages)
        GTEST_SKIP() << "fixture images missing";
    RunChosen(SearchMethod::RecycleBin);
    const std::wstring tif = L"\\Documents and Settings\\Ann\\Local Settings\\Temporary Internet Files"
                             L"\\Content.IE5\\K3X9\\saved[1].gif";
    struct Expected
    {
        std::wstring Path;
        bool Deleted;
    };
    const Expected expected[] = {
        {L"C:" + tif, true},
        {L"C:\\$RECYCLE.BIN\\S-1-5-21-1000\\", false},
        {L"C:\\$RECYCLE.BIN\\S-1-5-21-1000\\_IGHI789.txt", true},
        {L"C:\\$RECYCLE.BIN\\S-1-5-21-1000\\_RABC123.txt", true},
        {L"C:\\$RECYCLE.BIN\\S-1-5-21-1000\\_RDEF456\\", true},
        {L"C:\\$RECYCLE.BIN\\S-1-5-21-1000\\_RDEF456\\_ub\\", true},
        {L"C:\\$RECYCLE.BIN\\S-1-5-21-1000\\_RDEF456\\_ub\\_.txt", true},
        {L"C:\\$RECYCLE.BIN\\S-1-5-21-1000\\_RGHI789.txt", true},
        {L"C:\\$RECYCLE.BIN\\S-1-5-21-1000\\_RTIF001.gif", true},
        {L"C:\\DOCS\\Old Folder\\", true},
        {L"C:\\DOCS\\Old Folder\\_ub\\", true},
        {L"C:\\DOCS\\Old Folder\\_ub\\_.txt", true},
        {L"C:\\DOCS\\emptied.txt", true},
        {L"C:\\DOCS\\zero.txt", true},
        {L"C:\\Photos\\kept.jpg", false},
        {L"C:\\Photos\\still here.txt", false},
        {L"C:\\RECYCLER\\S-1-5-21-1000\\", false},
        {L"C:\\WIN98\\letter.doc", true},
        {L"C:\\WIN98\\notes.txt", false},
        {L"D:" + tif, true},
        {L"D:\\$Recycle.Bin\\S-1-5-21-1000\\", false},
        {L"D:\\$Recycle.Bin\\S-1-5-21-1000\\$IGHI789.txt", true},
        {L"D:\\$Recycle.Bin\\S-1-5-21-1000\\$RGHI789.txt", true},
        {L"D:\\DOCS\\Vista Folder\\", true},
        {L"D:\\DOCS\\Vista Folder\\sub\\", true},
        {L"D:\\DOCS\\Vista Folder\\sub\\b.txt", true},
        {L"D:\\DOCS\\via bin.txt", true},
        {L"D:\\Old\\xp kept.txt", false},
        {L"D:\\Old\\xp.txt", true},
        {L"D:\\Photos\\still here.txt", false},
        {L"D:\\RECYCLER\\S-1-5-21-1000\\", false},
    };
    const auto items = ItemsByPath();
    std::vector<std::wstring> expectedPaths;
    for (const Expected& entry : expected) {
        expectedPaths.push_back(entry.Path);
        SCOPED_TRACE(ondrevo::WideToUtf8(entry.Path));
        const auto found = items.find(entry.Path);
        ASSERT_NE(found, items.end());
        EXPECT_EQ(found->second.Deleted, entry.Deleted);
    }
    std::sort(expectedPaths.begin(), expectedPaths.end());
    EXPECT_EQ(Paths(), expectedPaths);
    // Each item once, though the NTFS bins are searched one after the other over the whole MFT.
    EXPECT_EQ(m_items.size(), items.size());
    EXPECT_EQ(m_engine.Progress.TargetCount.load(), 6u);
    EXPECT_EQ(m_engine.Progress.Mode.load(), SearchMode::RecycleBin);
    EXPECT_EQ(m_engine.Progress.FilesFound.load() + m_engine.Progress.FoldersFound.load(), m_items.size());

    const FoundItem& renamed = items.at(L"C:\\DOCS\\emptied.txt");
    EXPECT_EQ(renamed.Extension, L"txt");
    EXPECT_EQ(renamed.Size, 1600u);
    EXPECT_EQ(renamed.Status, RecoveryStatus::VeryGood);
    EXPECT_EQ(items.at(L"D:\\DOCS\\via bin.txt").Size, 1800u);
}

// A "$R" item takes the path of the $I file with its own id, never of one whose id its name merely
// holds: a crafted "$IA" lies in every name with an "A", "7.TXT" in "17.TXT", "AB12.TXT" in
// "XAB12.TXT". A "$R" file without its $I file keeps its name. A whole-disk search shows the same.
TEST_F(RecycleBinSearchTest, BinnedItemsAreNamedByTheirOwnIdOnly)
{
    const auto image = ondrevo::test::FixtureImage("bins-ntfs-ids");
    if (!m_haveImages || image.empty())
        GTEST_SKIP() << "fixture images missing";
    ::setenv("ONDREVO_DRIVE_MAP", ("E=" + image.string()).c_str(), 1);
    std::map<std::wstring, bool> expected = {
        {L"E:\\$Recycle.Bin\\S-1-5-21-1000\\", false},
        {L"E:\\$Recycle.Bin\\S-1-5-21-1000\\$RZZZZZA.txt", false},
        {L"E:\\Docs\\short id.txt", false},
        {L"E:\\Docs\\long id.txt", true},
        {L"E:\\Docs\\Folder\\", true},
        {L"E:\\Docs\\Folder\\sub\\", true},
        {L"E:\\Docs\\Folder\\sub\\b.txt", true},
    };
    for (int index = 1; index <= 120; ++index) {
        wchar_t name[32];
        std::swprintf(name, std::size(name), L"E:\\Many\\file %03d.txt", index);
        expected[name] = index % 2 == 1;
    }
    for (const bool wholeDisk : {false, true}) {
        SCOPED_TRACE(wholeDisk ? "whole disk" : "Recycle Bin");
        if (wholeDisk)
            Run(SearchMethod::Fast, {}, "E");
        else
            Run(SearchMethod::RecycleBin, {L"E:\\$RECYCLE.BIN"});
        std::map<std::wstring, bool> found;
        for (const auto& [path, item] : ItemsByPath())
            found[path] = item.Deleted;
        EXPECT_EQ(found, expected);
    }
}

// The first sector of the root folder's first index block of an NTFS volume image; 0 when it
// cannot be read.
uint64_t RootIndexBlockSector(const std::filesystem::path& image)
{
    CLogicalDisk disk;
    if (disk.Open(VolumeImageSource(image)) != 0 || disk.OpenMFTFile() <= 0)
        return 0;
    std::vector<uint8_t> raw(disk.MftRecordSize);
    CMFTEntry root(&disk);
    std::vector<NtfsRun> runs;
    if (disk.ReadMFTEntry(raw.data(), 5, false) != 0 || root.Parse(raw.data(), 5, false) != 0 ||
        root.GetRuns(AttrIndexAllocation, L"$I30", runs) != 0)
        return 0;
    for (const NtfsRun& run : runs)
        if (!run.IsMarker() && run.Delta > 0)
            return static_cast<uint64_t>(run.Delta) * disk.SectorsPerCluster;
    return 0;
}

// One unreadable sector of the root folder's first index block, read through the read filter and
// through a failing FUSE file system: past the root's names (bins-ntfs: its last sector), and
// before the bin's entry (bins-ntfs-late-bin: twelve names fill the sectors before the bin's sixth),
// it costs the Recycle Bin search nothing; where it holds the bin's entry the bin is not found, and
// the log says why.
TEST_F(RecycleBinSearchTest, AnUnreadableSectorOfTheRootIndexCostsOnlyTheNamesItHolds)
{
    struct Case
    {
        const char* Fixture;
        uint64_t Sector; // of the block
        bool KeepsBin;
        bool LosesNames; // of the root: the log says its listing is cut
    };
    const Case cases[] = {
        {"bins-ntfs", 7, true, false},          {"bins-ntfs", 1, false, true},
        {"bins-ntfs-late-bin", 3, true, true},  {"bins-ntfs-late-bin", 2, true, true},
        {"bins-ntfs-late-bin", 5, false, true},
    };
    const std::filesystem::path logPath = m_dir / "run.log";
    const auto search = [&](const std::filesystem::path& served) {
        ::setenv("ONDREVO_DRIVE_MAP", ("D=" + served.string()).c_str(), 1);
        EXPECT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"),
                  0);
        Run(SearchMethod::RecycleBin, {L"D:\\$RECYCLE.BIN"});
        theLog.Close();
        return ondrevo::test::FileBytes(logPath);
    };
    const std::string cutLine =
        "Folder \"D:\\$RECYCLE.BIN\" not found: the listing of the folder that would hold "
        "\"$RECYCLE.BIN\" is cut by sectors that could not be read";
    for (const Case& c : cases) {
        const auto image = ondrevo::test::FixtureImage(c.Fixture);
        if (!m_haveImages || image.empty())
            GTEST_SKIP() << "fixture images missing";
        const std::filesystem::path copy = m_dir / (std::string(c.Fixture) + ".img");
        std::filesystem::copy_file(image, copy, std::filesystem::copy_options::overwrite_existing);
        const uint64_t block = RootIndexBlockSector(copy);
        ASSERT_GT(block, 0u);
        const std::string soundLog = search(copy);
        const std::vector<std::wstring> whole = Paths();
        ASSERT_GE(whole.size(), 5u) << soundLog;
        const uint64_t sector = block + c.Sector;
        for (const bool fuse : {false, true}) {
            SCOPED_TRACE(std::string(c.Fixture) + (fuse ? " through FUSE" : " through the read filter") +
                         ", sector " + std::to_string(c.Sector) + " of the block");
            std::string log;
            if (fuse) {
                ondrevo::test::CFuseFailingImage failing(copy, {sector});
                ONDREVO_REQUIRE_FUSE(failing);
                log = search(failing.Path());
                EXPECT_GT(failing.FailedReadCount(), 0u) << failing.ErrorOutput();
            } else {
                ondrevo::test::CFailingSectors failing(copy, {{sector * 512, sector * 512 + 512}}, 64 * 1024);
                log = search(copy);
                EXPECT_GT(ondrevo::test::CFailingSectors::FailedReadCount(), 0u);
            }
            EXPECT_EQ(log.find("listing is cut") != std::string::npos, c.LosesNames) << log;
            if (c.KeepsBin) {
                EXPECT_EQ(Paths(), whole) << log;
            } else {
                EXPECT_TRUE(m_items.empty()) << log;
                EXPECT_NE(log.find(cutLine), std::string::npos) << log;
            }
        }
    }
}

// The whole-disk searches name binned files the same way; a folder emptied from a bin is reported
// once, under its old name.
TEST_F(RecycleBinSearchTest, AWholeDiskSearchNamesBinnedFilesToo)
{
    if (!m_haveImages)
        GTEST_SKIP() << "fixture images missing";
    Run(SearchMethod::Fast, {}, "CD");
    const auto items = ItemsByPath();
    for (const wchar_t* path :
         {L"C:\\DOCS\\emptied.txt", L"C:\\DOCS\\Old Folder\\", L"C:\\WIN98\\letter.doc",
          L"C:\\Photos\\kept.jpg", L"C:\\DOCS\\_irect.txt", L"D:\\DOCS\\via bin.txt",
          L"D:\\DOCS\\Vista Folder\\sub\\b.txt", L"D:\\Old\\xp.txt", L"D:\\DOCS\\direct.txt"})
        EXPECT_TRUE(items.count(path)) << ondrevo::WideToUtf8(path);
    for (const FoundItem& item : m_items) {
        EXPECT_NE(item.Name, L"Dc1.txt");
        EXPECT_NE(item.Name, L"Dc2");
        EXPECT_NE(item.Name, L"INFO2");
    }
}

// The browser cache is searched without the bin, though the bin holds a file that came from it.
TEST_F(RecycleBinSearchTest, TheTemporaryInternetFilesSearchNeverLooksInTheBin)
{
    if (!m_haveImages)
        GTEST_SKIP() << "fixture images missing";
    for (const wchar_t* letter : {L"C", L"D"}) {
        SCOPED_TRACE(ondrevo::WideToUtf8(letter));
        SetCacheFolder(letter + Cache);
        RunChosen(SearchMethod::TemporaryInternetFiles);
        const std::wstring folder = letter + Cache + L"\\Content.IE5\\K3X9\\";
        EXPECT_EQ(Paths(), (std::vector<std::wstring>{folder + L"logo[1].gif", folder + L"page[1].htm"}));
        EXPECT_EQ(m_engine.Progress.Mode.load(), SearchMode::TemporaryInternetFiles);
    }
}

TEST_F(RecycleBinSearchTest, WithoutACacheFolderTheTemporaryInternetFilesSearchSaysSo)
{
    const std::filesystem::path logPath = m_dir / "run.log";
    ASSERT_EQ(theLog.Open(logPath.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"a", L"b", L"c", L"d"), 0);
    SearchSelection chosen;
    EXPECT_FALSE(SelectTemporaryInternetFilesFolder(chosen, m_settings.KeyStore()));
    SetCacheFolder(L"");
    EXPECT_FALSE(SelectTemporaryInternetFilesFolder(chosen, m_settings.KeyStore()));
    EXPECT_TRUE(chosen.SelectedFolders.empty());
    RunChosen(SearchMethod::TemporaryInternetFiles);
    theLog.Close();
    EXPECT_TRUE(m_items.empty());

    std::ifstream in(logPath);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Temporary Internet Files Search started"), std::string::npos);
    EXPECT_NE(text.str().find("No Temporary Internet Files folder is known"), std::string::npos);
}

} // namespace
