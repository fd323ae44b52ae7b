#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "../MainWindowParts.h"
#include "../models/ResultTreeFixture.h"
#include "ListHeadings.h"
#include "TestPaths.h"
#include "foundation/RegistrySettings.h"
#include "support/ui/Eventually.h"
#include "ui/main/MainDlg.h"
#include "ui/main/filter/FoldersFilterPage.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"
#include "ui/main/results/ResultTreePage.h"

#include <QTreeView>

namespace {

// The main window takes a run through its results sink: its panes hold the results and its status
// bar counts them; a check click disables it until the click is applied.
TEST(MainDlgResultsTest, TheWindowTakesRunsThroughItsSink)
{
    const auto store = ondrevo::test::BuildScratchDir() / "main-window-results.xml";
    std::filesystem::remove(store);
    CRegistrySettings settings(store);
    settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    ResultSetList runs;
    TestTreeTexts(); // the English texts
    const ResultCounters before = theResultCounters;
    {
        CMainDlg window(WizardLaunchers{}, runs, settings);
        CMainResults* results = window.Results();
        ASSERT_NE(results, nullptr);
        EXPECT_EQ(WorkAreaOf(window).ResultsSheet(), static_cast<QWidget*>(results->Sheet()));
        EXPECT_EQ(WorkAreaOf(window).ResultList(), static_cast<QWidget*>(results->List()));

        ISearchResultsSink* sink = dynamic_cast<ISearchResultsSink*>(&window);
        ASSERT_NE(sink, nullptr);
        auto run = std::make_shared<ResultSet>(0);
        runs.Append(run);
        sink->OnSearchBegin(run);
        run->Append(MakeItem(L"C:\\a\\", L"one.jpg", 1024));
        run->Append(MakeItem(L"C:\\a\\", L"two.txt", 2048));
        sink->SetResultsReady(false);
        sink->OnFilesFound(run, 2);
        sink->OnSearchEnd(run);
        ASSERT_TRUE(ondrevo::test::Eventually([&] { return sink->IsResultsReady(); }));
        EXPECT_EQ(theResultCounters.DeletedCount, before.DeletedCount + 2);
        EXPECT_EQ(
            StatusPaneOf(window, 1)->text().toStdWString(),
            StatusCounterText(L"Deleted", theResultCounters.DeletedCount, theResultCounters.DeletedSize));

        ASSERT_TRUE(
            results->StartCheckTreeItems(TreeRole::Folders, results->FoldersTree().Top()->Children[0].get()));
        EXPECT_FALSE(window.isEnabled());
        EXPECT_TRUE(window.IsCheckPropagationRunning());
        ASSERT_TRUE(ondrevo::test::Eventually([&] { return !results->IsCheckBusy(); }));
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(StatusPaneOf(window, 2)->text().toStdWString(),
                  StatusCounterText(L"To undelete", theResultCounters.ToUndeleteCount,
                                    theResultCounters.ToUndeleteSize));
        EXPECT_EQ(theResultCounters.ToUndeleteCount, before.ToUndeleteCount + 2);
        EXPECT_GE(theSelectedFilesPerDrive.at(L"C"), 2);
        results->FoldersPage()->TreeView()->setCurrentIndex(results->FoldersPage()->Model()->IndexOf(
            results->FoldersTree().Top()->Children[0]->Children[0]->Children[0].get()));
        results->Sheet()->setCurrentWidget(results->FoldersPage());
        window.grab().save(QCoreApplication::applicationDirPath() + "/main-window-results.png");
        // Closing the window lets the list go and empties the trees before the runs are freed.
        results->StartCheckTreeItems(TreeRole::Folders, results->FoldersTree().Top()->Children[0].get());
    }
    EXPECT_EQ(runs.Count(), 0u);
}

// The program's window over a run list of the test's own, with runs reported through its sink.
class MainWindowRunsTest : public testing::Test
{
protected:
    MainWindowRunsTest()
        : m_store(ondrevo::test::BuildScratchDir() /
                  (std::string("main-window-") +
                   testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml")),
          m_settings((std::filesystem::remove(m_store), m_store))
    {
        m_settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
        TestTreeTexts(); // the English texts
        m_window = std::make_unique<CMainDlg>(WizardLaunchers{}, m_runs, m_settings);
    }

    // A run reported as the search wizard reports it, each file with its own modified and created times.
    void Report(const std::vector<FoundItem>& items)
    {
        auto run = std::make_shared<ResultSet>(133'500'000'000'000'000ULL + m_runs.Count());
        m_runs.Append(run);
        m_window->OnSearchBegin(run);
        uint64_t time = 133'000'000'000'000'000ULL;
        for (FoundItem item : items) {
            item.Modified = time += 86'400'000'000'000ULL;
            item.Created = time += 86'400'000'000'000ULL;
            run->Append(item);
        }
        m_window->SetResultsReady(false);
        m_window->OnFilesFound(run, static_cast<int64_t>(run->Count()));
        m_window->OnSearchEnd(run);
        ASSERT_TRUE(ondrevo::test::Eventually([&] { return m_window->IsResultsReady(); }));
    }

    // Makes a page of the results sheet the active page and selects one of its tree's entries.
    void Select(CResultTreePage* page, const ResultTreeEntry* entry)
    {
        m_window->Results()->Sheet()->setCurrentWidget(page);
        page->TreeView()->setCurrentIndex(page->Model()->IndexOf(entry));
    }

    // Runs the filter with a name mask, from the Filter page as its link does.
    void Filter(const std::wstring& mask, int32_t view)
    {
        CFoldersFilterPage* page = FilterPageOf(*m_window);
        m_window->Results()->Sheet()->setCurrentWidget(page);
        page->EditOptions = [&](FilterOptions& options) {
            options.AnyOn = options.NameMaskOn = true;
            options.NameMask = mask;
            options.FilteredView = view;
            return true;
        };
        page->OnOpenFilterOptions();
    }

    std::filesystem::path m_store;
    CRegistrySettings m_settings;
    ResultSetList m_runs;
    std::unique_ptr<CMainDlg> m_window;
};

const std::vector<FoundItem> kFiles = {MakeItem(L"C:\\a\\", L"one.jpg", 1024),
                                       MakeItem(L"C:\\a\\", L"two.txt", 2048),
                                       MakeItem(L"C:\\b\\", L"three.jpg", 4096)};

// Closing with files in the Filter tree: every tree lets go of the found items before the runs are
// freed, so nothing reads or writes a freed run afterwards (AddressSanitizer watches).
TEST_F(MainWindowRunsTest, ClosingWithAFilteredTreeFreesTheRunsAfterEveryTree)
{
    Report(kFiles);
    Filter(L"*", kFileTypesView);
    ASSERT_FALSE(FilterPageOf(*m_window)->Tree().IsEmpty());
    ASSERT_NE(m_runs.At(0)->At(0).FilterTypesTreeItem, nullptr);
    m_window.reset();
    EXPECT_EQ(m_runs.Count(), 0u);
}

// A new search turns the filter off; the list keeps the layout of the page that is active, so its
// headings keep labelling its cells.
TEST_F(MainWindowRunsTest, ANewSearchKeepsTheActivePagesColumns)
{
    struct Case
    {
        bool FoldersPage;
        int32_t FilteredView;
    };
    for (const Case& test : {Case{true, kFileTypesView}, Case{false, kFoldersView}}) {
        SCOPED_TRACE(test.FoldersPage ? "Folders page" : "File Types page");
        Report(kFiles);
        Filter(L"*.jpg", test.FilteredView);
        CMainResults* results = m_window->Results();
        CResultTreePage* page = test.FoldersPage ? static_cast<CResultTreePage*>(results->FoldersPage())
                                                 : static_cast<CResultTreePage*>(results->FileTypesPage());
        ResultTree& tree = test.FoldersPage ? results->FoldersTree() : results->FileTypesTree();
        // A folder of the last run ("a") or its first group.
        auto entryOfLastRun = [&] {
            ResultTreeEntry* root = tree.Top()->Children.back().get();
            return test.FoldersPage ? root->Children[0]->Children[0].get() : root->Children[0].get();
        };
        Select(page, entryOfLastRun());
        ExpectHeadingsLabelTheCells(*results->ListModel());

        Report(kFiles);
        EXPECT_FALSE(FilterPageOf(*m_window)->Options().AnyOn);
        ExpectHeadingsLabelTheCells(*results->ListModel()); // the files shown stay
        Select(page, entryOfLastRun());
        ExpectHeadingsLabelTheCells(*results->ListModel());
    }
}

} // namespace
