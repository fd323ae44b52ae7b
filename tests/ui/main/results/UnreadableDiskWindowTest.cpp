// A disk that cannot be read at all, searched by the real engine into the program's main window on
// a real read path: each run's entry in both result trees says that the disk could not be read, with
// the error, where a blank disk's run says "No deleted files found".
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "../models/ResultTreeFixture.h"
#include "EngineSearch.h"
#include "disk/LogicalDisk.h"
#include "foundation/RegistrySettings.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"
#include "support/TestPaths.h"
#include "ui/WindowPicture.h"
#include "ui/main/MainDlg.h"
#include "ui/main/results/ResultTreePage.h"

#include <QTreeView>

namespace fs = std::filesystem;

namespace {

class UnreadableDiskWindowTest : public testing::Test
{
protected:
    UnreadableDiskWindowTest()
        : m_dir(ondrevo::test::BuildScratchDir() / ("unreadable-window-" + std::to_string(::getpid()))),
          m_settings((fs::create_directories(m_dir), m_dir / "settings.xml")),
          m_engine(m_selection, m_runs, m_sources, m_settings)
    {
        m_settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
        TestTreeTexts(); // the English texts
        m_window = std::make_unique<CMainDlg>(WizardLaunchers{}, m_runs, m_settings);
        m_window->resize(900, 600);
        m_window->show();
    }
    ~UnreadableDiskWindowTest() override
    {
        ::unsetenv("ONDREVO_DRIVE_MAP");
        m_window.reset();
        fs::remove_all(m_dir);
    }

    // The next search, of a source the drive map names: a Fast Search of volume C: (whose file system
    // the drive list could not name), or a Complete Search of whole disk 0.
    void Select(const fs::path& image, bool wholeDisk)
    {
        ::setenv("ONDREVO_DRIVE_MAP", ((wholeDisk ? "#0=" : "C=") + image.string()).c_str(), 1);
        m_selection = {};
        if (wholeDisk) {
            m_selection.CurrentSearchMethod = SearchMethod::Complete;
            PhysicalDiskEntry entry;
            entry.Kind = DiskSourceKind::PhysicalDisk;
            entry.DiskNumber = 0;
            entry.Size = fs::file_size(image);
            m_selection.SelectedPhysicalDisks.push_back(entry);
            return;
        }
        m_selection.CurrentSearchMethod = SearchMethod::Fast;
        DiskSource source;
        source.DriveLetter = 'C';
        source.Size = fs::file_size(image);
        m_selection.SelectedLogicalDisks.push_back(source);
    }

    // The texts below the run's entry in each tree.
    static std::vector<std::wstring> Below(const ResultTree& tree, size_t run)
    {
        std::vector<std::wstring> texts;
        for (const auto& child : tree.Top()->Children.at(run)->Children)
            texts.push_back(child->Text);
        return texts;
    }

    fs::path m_dir;
    CRegistrySettings m_settings;
    SearchSelection m_selection;
    ResultSetList m_runs;
    ScannedSourceList m_sources;
    CSearchEngine m_engine;
    std::unique_ptr<CMainDlg> m_window;
};

TEST_F(UnreadableDiskWindowTest, TheTreesSayTheDiskCouldNotBeReadWithTheError)
{
    struct Case
    {
        const char* Fixture;
        bool WholeDisk;
        const wchar_t* Line;
    };
    const Case cases[] = {
        {"complete-ntfs", false, L"Logical disk (C:) could not be read: Input/output error"},
        {"physical", true, L"Physical disk 0 could not be read: Input/output error"},
    };
    CMainResults& results = *m_window->Results();
    size_t run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        const fs::path fixture = ondrevo::test::FixtureImage(c.Fixture);
        ASSERT_FALSE(fixture.empty()) << "fixture image missing";
        std::vector<uint64_t> everySector(fs::file_size(fixture) / 512);
        for (uint64_t sector = 0; sector < everySector.size(); ++sector)
            everySector[sector] = sector;
        ondrevo::test::CFuseFailingImage failing(fixture, everySector);
        ONDREVO_REQUIRE_FUSE(failing);
        Select(failing.Path(), c.WholeDisk);
        ASSERT_TRUE(SearchIntoResults(m_engine, results));
        EXPECT_EQ(Below(results.FoldersTree(), run), std::vector<std::wstring>{c.Line})
            << failing.ErrorOutput();
        EXPECT_EQ(Below(results.FileTypesTree(), run), std::vector<std::wstring>{c.Line});
        ++run;
    }

    // A blank disk reads: its run found nothing, and says so.
    const fs::path blank = m_dir / "blank.img";
    std::ofstream(blank, std::ios::binary).close();
    fs::resize_file(blank, 4 << 20);
    Select(blank, false);
    ASSERT_TRUE(SearchIntoResults(m_engine, results));
    EXPECT_EQ(Below(results.FoldersTree(), run), std::vector<std::wstring>{L"No deleted files found"});
    EXPECT_EQ(Below(results.FileTypesTree(), run), std::vector<std::wstring>{L"No deleted files found"});

    // Every run's lines show in the window, in both trees.
    for (CResultTreePage* page : {static_cast<CResultTreePage*>(results.FoldersPage()),
                                  static_cast<CResultTreePage*>(results.FileTypesPage())}) {
        results.Sheet()->setCurrentWidget(page);
        const ResultTree& tree =
            page == results.FoldersPage() ? results.FoldersTree() : results.FileTypesTree();
        for (const auto& root : tree.Top()->Children)
            EXPECT_TRUE(page->TreeView()->isExpanded(page->Model()->IndexOf(root.get())));
        const QString name =
            page == results.FoldersPage() ? "unreadable-disk-folders" : "unreadable-disk-file-types";
        std::cout << "window picture: " << SaveWindowPicture(*m_window, name).string() << std::endl;
    }
}

// A search that met sectors it could not read shows what it found, and says so in one line below
// the run's sources, in both trees.
TEST_F(UnreadableDiskWindowTest, ASearchThatMetBadSectorsSaysSoBesideWhatItFound)
{
    const fs::path fixture = ondrevo::test::FixtureImage("complete-fat32");
    ASSERT_FALSE(fixture.empty()) << "fixture image missing";
    uint64_t fatSector = 0;
    {
        CLogicalDisk disk;
        DiskSource source;
        source.Kind = DiskSourceKind::LogicalDiskImage;
        source.ImagePath = fixture.wstring();
        ASSERT_EQ(disk.Open(source), 0);
        fatSector = disk.ReservedSectors;
    }
    // A sector of the first FAT copy: the second copy stands in for it, and the search finds all.
    ondrevo::test::CFuseFailingImage failing(fixture, {fatSector});
    ONDREVO_REQUIRE_FUSE(failing);
    Select(failing.Path(), false);
    m_selection.SelectedLogicalDisks[0].FileSystem = FileSystemKind::FAT32;
    CMainResults& results = *m_window->Results();
    ASSERT_TRUE(SearchIntoResults(m_engine, results));
    EXPECT_GT(failing.FailedReadCount(), 0u);
    ASSERT_EQ(m_runs.Count(), 1u);
    EXPECT_GT(m_runs.Newest()->Count(), 0u);
    const std::wstring line = L"Logical disk (C:): some sectors could not be read (the log file names them)";
    for (const ResultTree* tree : {&results.FoldersTree(), &results.FileTypesTree()}) {
        const std::vector<std::wstring> below = Below(*tree, 0);
        ASSERT_GE(below.size(), 2u);
        EXPECT_EQ(below.back(), line);
        EXPECT_EQ(std::count(below.begin(), below.end(), line), 1);
    }
    for (CResultTreePage* page : {static_cast<CResultTreePage*>(results.FoldersPage()),
                                  static_cast<CResultTreePage*>(results.FileTypesPage())}) {
        results.Sheet()->setCurrentWidget(page);
        const QString name = page == results.FoldersPage() ? "bad-sectors-folders" : "bad-sectors-file-types";
        std::cout << "window picture: " << SaveWindowPicture(*m_window, name).string() << std::endl;
    }
}

} // namespace
