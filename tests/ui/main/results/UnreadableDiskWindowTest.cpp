// A disk that cannot be read at all, searched by the real engine into the program's main window on
// a real read path: each run's entry in both result trees says that the disk could not be read, with
// the error, where a blank disk's run says "No deleted files found".
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "../models/ResultTreeFixture.h"
#include "EngineSearch.h"
#include "disk/LogicalDisk.h"
#include "disk/SectorRangeRead.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/FixtureImages.h"
#include "support/FuseFailingImage.h"
#include "support/TestPaths.h"
#include "ui/WindowPicture.h"
#include "ui/main/MainDlg.h"
#include "ui/main/results/ResultTreePage.h"

#include <QScrollBar>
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
// the run's sources, in both trees: how many, and where they are named. The log is off unless the
// user turned it on: the line then says how to have them named.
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
    // Two sectors of the first FAT copy: the second copy stands in for them, and the search finds all.
    ondrevo::test::CFuseFailingImage failing(fixture, {fatSector, fatSector + 3});
    ONDREVO_REQUIRE_FUSE(failing);
    struct Case
    {
        const char* Name;
        bool LogOn;
        const wchar_t* Line;
    };
    const Case cases[] = {
        {"the log off, as it is by default", false,
         L"Logical disk (C:): could not read 2 of its sectors (to have them named, turn on the log file in "
         L"Options > Preferences > Log File and search again)"},
        {"the log on", true, L"Logical disk (C:): could not read 2 of its sectors (the log file names them)"},
    };
    CMainResults& results = *m_window->Results();
    size_t run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each run meets the bad sectors anew.
        ForgetUnreadableSectors();
        if (c.LogOn) {
            ASSERT_EQ(theLog.Open((m_dir / "search.log").wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"",
                                  L"", L"", L""),
                      0);
        }
        Select(failing.Path(), false);
        m_selection.SelectedLogicalDisks[0].FileSystem = FileSystemKind::FAT32;
        const bool searched = SearchIntoResults(m_engine, results) != nullptr;
        theLog.Close();
        ASSERT_TRUE(searched);
        EXPECT_GT(failing.FailedReadCount(), 0u);
        ASSERT_EQ(m_runs.Count(), run + 1);
        EXPECT_GT(m_runs.Newest()->Count(), 0u);
        for (const ResultTree* tree : {&results.FoldersTree(), &results.FileTypesTree()}) {
            const std::vector<std::wstring> below = Below(*tree, run);
            ASSERT_GE(below.size(), 2u);
            EXPECT_EQ(below.back(), c.Line);
            EXPECT_EQ(std::count(below.begin(), below.end(), c.Line), 1);
        }
        ++run;
    }
    // At the window's first size the lines are wider than the tree's pane: each wraps at the pane's
    // edge, whole, in the row that shows it.
    m_window->resize(1045, 640);
    for (CResultTreePage* page : {static_cast<CResultTreePage*>(results.FoldersPage()),
                                  static_cast<CResultTreePage*>(results.FileTypesPage())}) {
        results.Sheet()->setCurrentWidget(page);
        QTreeView* view = page->TreeView();
        (void)QTest::qWaitFor([view] { return view->isVisible() && view->viewport()->width() > 0; });
        const ResultTree& tree =
            page == results.FoldersPage() ? results.FoldersTree() : results.FileTypesTree();
        for (size_t r = 0; r < run; ++r) {
            const ResultTreeEntry* line = tree.Top()->Children[r]->Children.back().get();
            ASSERT_TRUE(line->Placeholder);
            const QModelIndex index = page->Model()->IndexOf(line);
            view->scrollTo(index);
            const QRect shown = view->visualRect(index);
            const QFontMetrics metrics(view->font());
            ASSERT_GT(metrics.horizontalAdvance(QString::fromStdWString(line->Text)),
                      view->viewport()->width());
            EXPECT_GT(shown.width(), 0);
            EXPECT_LE(shown.right(), view->viewport()->width()) << ondrevo::WideToUtf8(line->Text);
            EXPECT_GE(shown.height(), 2 * metrics.height()) << ondrevo::WideToUtf8(line->Text);
            EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        }
        const QString name = page == results.FoldersPage() ? "bad-sectors-folders" : "bad-sectors-file-types";
        std::cout << "window picture: " << SaveWindowPicture(*m_window, name).string() << std::endl;
    }
}

// A whole disk whose reading was stopped, and whose analysis was stopped again before it reached
// the volumes found: the files of those volumes are not shown, and a line beside the disk says how
// many, in both trees.
TEST_F(UnreadableDiskWindowTest, FilesOfVolumesNotAnalysedBeforeASecondStopAreCountedBesideTheDisk)
{
    const fs::path fixture = ondrevo::test::FixtureImage("physical");
    ASSERT_FALSE(fixture.empty()) << "fixture image missing";
    Select(fixture, true);
    CMainResults& results = *m_window->Results();
    // The first stop late in the reading, the second as the analysis of the volumes begins.
    std::atomic<uint64_t> blocks{0};
    m_engine.RawPassBlockTaken = [&](uint64_t, uint64_t) {
        if (++blocks == 141)
            m_engine.Cancel();
    };
    std::atomic<bool> secondStop{false};
    const auto stopAtTheVolumes = [&](SearchProgress* progress) {
        if (progress->StageCode == 0x1006 && !secondStop.exchange(true))
            m_engine.Cancel();
    };
    const fs::path log = m_dir / "stopped.log";
    ASSERT_EQ(theLog.Open(log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);
    const std::shared_ptr<ResultSet> run = SearchIntoResults(m_engine, results, stopAtTheVolumes);
    theLog.Close();
    m_engine.RawPassBlockTaken = nullptr;
    m_engine.Progress.ClearStop();
    ASSERT_TRUE(run);
    ASSERT_TRUE(secondStop);
    const std::wstring prefix = L"Physical disk 0: files not shown: ";
    const std::wstring reason = L" (found in volumes not analyzed before the search was stopped)";
    for (CResultTreePage* page : {static_cast<CResultTreePage*>(results.FoldersPage()),
                                  static_cast<CResultTreePage*>(results.FileTypesPage())}) {
        const ResultTree& tree =
            page == results.FoldersPage() ? results.FoldersTree() : results.FileTypesTree();
        const std::vector<std::wstring> below = Below(tree, 0);
        ASSERT_FALSE(below.empty());
        const std::wstring& line = below.back();
        ASSERT_TRUE(line.size() > prefix.size() + reason.size() && line.substr(0, prefix.size()) == prefix &&
                    line.substr(line.size() - reason.size()) == reason)
            << ondrevo::WideToUtf8(line);
        // As many as the log counts.
        const std::string count =
            ondrevo::WideToUtf8(line.substr(prefix.size(), line.size() - prefix.size() - reason.size()));
        const std::string logged =
            "Files found in volumes not searched before the stop, not shown (" + count + ")";
        EXPECT_NE(ondrevo::test::FileBytes(log).find(logged), std::string::npos)
            << ondrevo::test::FileBytes(log);
        // The line is wider than the pane: its whole text shows where the mouse rests.
        const ResultTreeEntry* entry = tree.Top()->Children[0]->Children.back().get();
        EXPECT_EQ(
            page->Model()->data(page->Model()->IndexOf(entry), Qt::ToolTipRole).toString().toStdWString(),
            line);
    }
    results.Sheet()->setCurrentWidget(results.FoldersPage());
    std::cout << "window picture: " << SaveWindowPicture(*m_window, "files-not-shown").string() << std::endl;
}

// The files counted beside a disk whose volumes a second stop left unanalysed are files a search
// to the end shows and the stopped one does not: never a live NTFS file (which no search shows), nor
// one the stopped search shows.
TEST_F(UnreadableDiskWindowTest, FilesNotShownAreOnlyFilesASearchToTheEndShows)
{
    const fs::path fixture = ondrevo::test::FixtureImage("physical");
    ASSERT_FALSE(fixture.empty()) << "fixture image missing";
    CMainResults& results = *m_window->Results();
    const auto filesOf = [](const ResultSet& run) {
        size_t files = 0;
        for (size_t i = 0; i < run.Count(); ++i)
            files += run.At(i).IsFolder ? 0 : 1;
        return files;
    };
    Select(fixture, true);
    const std::shared_ptr<ResultSet> whole = SearchIntoResults(m_engine, results);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(whole->FilesNotShown().empty());
    // Stopped once as the analysis begins (it goes on) and again as the volumes' turn comes (it ends).
    struct Case
    {
        const char* what;
        int32_t firstStop, secondStop;
    };
    const Case cases[] = {
        {"no volume analysed", 0x1005, 0x1006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(fixture, true);
        std::atomic<int> stops{0};
        const auto stop = [&](SearchProgress* progress) {
            if ((progress->StageCode == c.firstStop && stops == 0) ||
                (progress->StageCode == c.secondStop && stops == 1)) {
                ++stops;
                m_engine.Cancel();
            }
        };
        const std::shared_ptr<ResultSet> stopped = SearchIntoResults(m_engine, results, stop);
        m_engine.Progress.ClearStop();
        ASSERT_TRUE(stopped);
        ASSERT_EQ(stops, 2);
        const std::vector<SourceFilesNotShown> notShown = stopped->FilesNotShown();
        ASSERT_EQ(notShown.size(), 1u);
        // Of the files the disk's reading found by their signatures (its manifest), those of its volumes:
        // PHOTO.JPG (live, FAT32, shown in its volume's tree), the lost JPEGs of both FAT volumes and
        // removed.jpg (deleted, NTFS); not kept.jpg, a live NTFS file, which no search shows.
        EXPECT_EQ(notShown[0].Files, 4u);
        EXPECT_LE(notShown[0].Files, filesOf(*whole) - filesOf(*stopped));
    }
}

} // namespace
