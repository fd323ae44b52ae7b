#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "../models/ResultTreeFixture.h"
#include "TestPaths.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/MainDlg.h"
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
        EXPECT_EQ(window.ResultsSheet(), static_cast<QWidget*>(results->Sheet()));
        EXPECT_EQ(window.ResultList(), static_cast<QWidget*>(results->List()));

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
        ASSERT_TRUE(QTest::qWaitFor([&] { return sink->IsResultsReady(); }, 10000));
        EXPECT_EQ(theResultCounters.DeletedCount, before.DeletedCount + 2);
        EXPECT_EQ(window.StatusPane(1)->text().toStdWString(),
                  StatusCounterText(L"Deleted", theResultCounters.DeletedCount, theResultCounters.DeletedSize));

        ASSERT_TRUE(results->StartCheckTreeItems(TreeRole::Folders, results->FoldersTree().Top()->Children[0].get()));
        EXPECT_FALSE(window.isEnabled());
        EXPECT_TRUE(window.IsCheckPropagationRunning());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !results->IsCheckBusy(); }, 10000));
        EXPECT_TRUE(window.isEnabled());
        EXPECT_EQ(window.StatusPane(2)->text().toStdWString(),
                  StatusCounterText(L"To undelete", theResultCounters.ToUndeleteCount, theResultCounters.ToUndeleteSize));
        EXPECT_EQ(theResultCounters.ToUndeleteCount, before.ToUndeleteCount + 2);
        EXPECT_GE(theSelectedFilesPerDrive.at(L"C"), 2);
        results->FoldersPage()->TreeView()->setCurrentIndex(
            results->FoldersPage()->Model()->IndexOf(results->FoldersTree().Top()->Children[0]->Children[0]->Children[0].get()));
        results->Sheet()->setCurrentWidget(results->FoldersPage());
        window.grab().save(QCoreApplication::applicationDirPath() + "/main-window-results.png");
        // Closing the window lets the list go and empties the trees before the runs are freed.
        results->StartCheckTreeItems(TreeRole::Folders, results->FoldersTree().Top()->Children[0].get());
    }
    EXPECT_EQ(runs.Count(), 0u);
}

} // namespace
