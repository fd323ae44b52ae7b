/*
 * Tests the main window against a settings file named after each test, an empty run list, and
 * wizard launchers that only count their calls. MakeWindow builds the window over those. StartUp
 * shows it and waits for the search wizard that start-up runs, so most tests call StartUp before
 * looking. The tests read status panes, the toolbar pulse, splitters and stored geometry. Closing
 * is driven through a CScriptedDesktop that records each message box and answers it from a list
 * given in order. The global result counters are changed by one test and restored afterwards.
 */
#include "ui/main/MainDlg.h"
#include "MainWindowParts.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/preview/PreviewPropertySheet.h"

#include "TestPaths.h"
#include "engine/ResultSet.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "ui/Eventually.h"
#include "ui/ScriptedDesktop.h"
#include "ui/WindowPicture.h"

#include <QAction>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// Settings key holding the geometry values Left, Top, Right, Bottom and Maximized that Setting
// reads.
const std::wstring kGeometryKey = L"Options\\GUI\\Main dialog";

// A main window over its own settings file and run list, with wizards that return at once.
class MainDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own file, removed first, so no test sees geometry that another
        // stored.
        m_storeFile = ondrevo::test::BuildScratchDir() / "main-window" /
                      (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".xml");
        std::filesystem::remove(m_storeFile);
        m_settings = std::make_unique<CRegistrySettings>(m_storeFile);
        m_settings->Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    }

    std::unique_ptr<CMainDlg> MakeWindow()
    {
        WizardLaunchers launchers;
        // The search wizard counts its runs and calls WhileWizardRuns if it is set, so a test can
        // inspect the window while the wizard is open.
        launchers.RunSearchWizard = [this](QWidget*) {
            ++m_searchWizardRuns;
            if (WhileWizardRuns)
                WhileWizardRuns();
        };
        launchers.RunUndeleteWizard = [this](QWidget*) { ++m_undeleteWizardRuns; };
        return std::make_unique<CMainDlg>(launchers, m_runs, *m_settings);
    }

    // Shows the window and waits until start-up has run the search wizard.
    void StartUp(CMainDlg& window)
    {
        // Counting from the current total lets a second window in the same test wait for its own
        // run.
        const int runsBefore = m_searchWizardRuns;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EVENTUALLY_EQ(m_searchWizardRuns, runsBefore + 1);
    }

    uint32_t Setting(const wchar_t* name) const
    {
        // The initial value is what the call returns when GetDword doesn't set it.
        uint32_t value = 0xFFFFFFFF;
        m_settings->GetDword(kGeometryKey, name, value);
        return value;
    }

    // Adds one run holding one item, so the window has results; this changes the pulse and the
    // close prompt.
    void AddRunWithOneItem()
    {
        auto run = std::make_shared<ResultSet>(0);
        run->Append(FoundItem{});
        m_runs.Append(run);
    }

    std::filesystem::path m_storeFile;
    std::unique_ptr<CRegistrySettings> m_settings;
    ResultSetList m_runs;
    int m_searchWizardRuns = 0;
    int m_undeleteWizardRuns = 0;
    // Hook run inside the search wizard launcher; empty unless a test sets it.
    std::function<void()> WhileWizardRuns;
};

TEST_F(MainDlgTest, StartsUpWithItsBarsTextsAndTheSearchWizard)
{
    auto window = MakeWindow();
    // OpenMainWindow returns the window just made.
    EXPECT_EQ(OpenMainWindow(), window.get());
    QString statusDuringWizard;
    CToolbarPulse::Button pulseDuringWizard = CToolbarPulse::Search;
    WhileWizardRuns = [&] {
        statusDuringWizard = StatusPaneOf(*window, 0)->text();
        pulseDuringWizard = ToolBarOf(*window).Pulse().PulseButton();
    };
    StartUp(*window);
    EXPECT_EQ(statusDuringWizard, "Search wizard is active");
    EXPECT_EQ(pulseDuringWizard, CToolbarPulse::None);

    EXPECT_EQ(StatusPaneOf(*window, 0)->text(), "Ready");
    // The bars are laid out before the counters take their texts from the (empty) results.
    const QStringList counters = {"Deleted: 0", "To undelete: 0", "Filtered: 0"};
    for (int pane = 1; pane <= 3; ++pane)
        EXPECT_EQ(StatusPaneOf(*window, pane)->text().toStdString(), counters[pane - 1].toStdString());
    // A language switch writes them the same way.
    window->ApplyLanguage(theLanguageManager.GetLanguageName(theLanguageManager.GetCurrentLanguage()));
    for (int pane = 1; pane <= 3; ++pane)
        EXPECT_EQ(StatusPaneOf(*window, pane)->text().toStdString(), counters[pane - 1].toStdString());
    EXPECT_EQ(StatusPaneOf(*window, 0)->width(), 324);

    // Opened 100 pixels wider and higher than laid out; no smaller than half and 70 percent of that.
    const QRect first = PlacementOf(*window).FirstWindowRect();
    EXPECT_EQ(window->size(), first.size() + QSize(100, 100));
    // For example, a first rect of 800 x 600 gives a minimum of 400 x 420.
    EXPECT_EQ(window->minimumSize(), QSize(first.width() / 2, first.height() * 7 / 10));

    const QList<int> inner = InnerSplitterOf(*window)->sizes();
    // The list takes about 0.382 of the inner splitter, within 0.02.
    EXPECT_NEAR(static_cast<double>(inner[0]) / (inner[0] + inner[1]), 0.382, 0.02);
    const QList<int> outer = WorkAreaOf(*window).sizes();
    // The outer panes are split evenly, within 2 pixels.
    EXPECT_NEAR(outer[0], outer[1], 2);
    EXPECT_EQ(InnerSplitterOf(*window)->handleWidth(), 3);
    EXPECT_FALSE(WorkAreaOf(*window).childrenCollapsible());

    ASSERT_NE(CommandOf(*window, CMainToolBar::ID_SEARCH_FOR_DELETED_FILES), nullptr);
    EXPECT_EQ(CommandOf(*window, CMainToolBar::ID_SEARCH_FOR_DELETED_FILES)->toolTip(),
              "Search for deleted files");
    EXPECT_EQ(CommandOf(*window, CMainToolBar::ID_ABOUT)->toolTip(), "About");
    EXPECT_EQ(ToolBarOf(*window).iconSize(), QSize(32, 32));
    // Every action that is not a separator must have an icon.
    for (QAction* action : ToolBarOf(*window).actions()) {
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString();
        }
    }
    EXPECT_TRUE(ToolBarOf(*window).findChild<QTimer*>("pulseTimer")->isActive());
    EXPECT_EQ(ToolBarOf(*window).Pulse().PulseButton(), CToolbarPulse::Search);
    SaveWindowPicture(*window, "main-window");
}

TEST_F(MainDlgTest, ThePulseRunsOnTheSearchButtonUntilARunHoldsResults)
{
    auto window = MakeWindow();
    StartUp(*window);
    // The pulse animates: the search button first passes frame 1, then reaches frame 9.
    EXPECT_TRUE(ondrevo::test::Eventually(
        [&] { return ToolBarOf(*window).ButtonFrame(CMainToolBar::ID_SEARCH_FOR_DELETED_FILES) > 1; }));
    EXPECT_EVENTUALLY_EQ(ToolBarOf(*window).ButtonFrame(CMainToolBar::ID_SEARCH_FOR_DELETED_FILES), 9);
    SaveWindowPicture(ToolBarOf(*window), "toolbar-pulse");

    AddRunWithOneItem();
    // With true, the search button drops to frame 0 and the undelete button is set to frame 10.
    ToolBarOf(*window).UpdatePulse(true, window->AnyResults());
    EXPECT_EQ(ToolBarOf(*window).ButtonFrame(CMainToolBar::ID_SEARCH_FOR_DELETED_FILES), 0);
    EXPECT_EQ(ToolBarOf(*window).ButtonFrame(CMainToolBar::ID_UNDELETE_SELECTED_FILES), 10);
    // With false and results present, the pulse moves to the Undelete button and keeps animating.
    ToolBarOf(*window).UpdatePulse(false, window->AnyResults());
    EXPECT_EQ(ToolBarOf(*window).Pulse().PulseButton(), CToolbarPulse::Undelete);
    EXPECT_TRUE(ondrevo::test::Eventually(
        [&] { return ToolBarOf(*window).ButtonFrame(CMainToolBar::ID_UNDELETE_SELECTED_FILES) > 11; }));
    EXPECT_EQ(ToolBarOf(*window).ButtonFrame(CMainToolBar::ID_SEARCH_FOR_DELETED_FILES), 0);
}

TEST_F(MainDlgTest, ToolbarButtonsRunTheWizards)
{
    auto window = MakeWindow();
    StartUp(*window);
    CommandOf(*window, CMainToolBar::ID_SEARCH_FOR_DELETED_FILES)->trigger();
    // The Undelete command runs its wizard once files are found and ticked.
    const ResultCounters saved = theResultCounters;
    theResultCounters.FoundCount = 1;
    theResultCounters.ToUndeleteCount = 1;
    CommandOf(*window, CMainToolBar::ID_UNDELETE_SELECTED_FILES)->trigger();
    theResultCounters = saved;
    // Two search runs: one at start-up and one from the button.
    EXPECT_EQ(m_searchWizardRuns, 2);
    EXPECT_EQ(m_undeleteWizardRuns, 1);
    EXPECT_EQ(StatusPaneOf(*window, 0)->text(), "Ready");
}

TEST_F(MainDlgTest, TheGeometryIsStoredOnResizeButNotWhenMinimised)
{
    auto window = MakeWindow();
    StartUp(*window);
    window->resize(window->width() + 40, window->height() + 30);
    const QRect rect = window->geometry();
    // Resizing stores the edges, so Right - Left and Bottom - Top equal the new size.
    EXPECT_EQ(Setting(L"Right") - Setting(L"Left"), static_cast<uint32_t>(rect.width()));
    EXPECT_EQ(Setting(L"Bottom") - Setting(L"Top"), static_cast<uint32_t>(rect.height()));
    EXPECT_EQ(Setting(L"Maximized"), 0u);

    // Minimising writes nothing: forget the stored values to see it.
    m_settings->SetDword(kGeometryKey, L"Right", 1, true);
    window->showMinimized();
    QCoreApplication::processEvents();
    // Still 1, so minimising wrote nothing.
    EXPECT_EQ(Setting(L"Right"), 1u);

    window->showMaximized();
    EXPECT_EVENTUALLY_EQ(Setting(L"Maximized"), 1u);
    window->showNormal();
    EXPECT_EVENTUALLY_EQ(Setting(L"Maximized"), 0u);
    // Restoring the window wrote the geometry again, replacing the 1.
    EXPECT_GT(Setting(L"Right"), 1u);
}

TEST_F(MainDlgTest, TheNextWindowOpensWithTheStoredGeometry)
{
    QRect stored;
    {
        // The first window is destroyed at the end of this block, before the second one reads the
        // same settings.
        auto window = MakeWindow();
        StartUp(*window);
        window->resize(window->width() + 57, window->height() + 23);
        stored = window->geometry();
    }
    auto window = MakeWindow();
    StartUp(*window);
    EXPECT_EQ(window->size(), stored.size());
}

TEST_F(MainDlgTest, ClosingAsksOnlyWhenResultsWouldBeLost)
{
    CScriptedDesktop desktop;
    {
        auto window = MakeWindow();
        StartUp(*window);
        // Without results, closing asks nothing.
        EXPECT_TRUE(window->close());
        EXPECT_TRUE(desktop.Calls.empty());
    }

    AddRunWithOneItem();
    auto window = MakeWindow();
    StartUp(*window);
    // Answers are used in order: No to the first close, No to Esc, and Yes to the last close.
    desktop.MessageAnswers = {MessageAnswer::No, MessageAnswer::No, MessageAnswer::Yes};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(desktop.Calls.size(), 1u);
    EXPECT_EQ(desktop.Calls[0].Caption, "Warning");
    EXPECT_EQ(desktop.Calls[0].Text,
              "The search results will be lost. Are you sure you want to close the program?");
    EXPECT_EQ(desktop.Calls[0].Buttons, MessageButtons::YesNo);
    EXPECT_EQ(desktop.Calls[0].Icon, MessageIcon::None);

    // Esc asks the same question.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(desktop.Calls.size(), 2u);

    // On the accepted close both signals must fire once, and the run list must end empty.
    QSignalSpy stopping(window.get(), &CMainDlg::stoppingWorkers);
    QSignalSpy releasing(window.get(), &CMainDlg::releasingResults);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stopping.count(), 1);
    EXPECT_EQ(releasing.count(), 1);
    EXPECT_EQ(m_runs.Count(), 0u);
}

TEST_F(MainDlgTest, ClosingWaitsWhileACheckClickIsApplied)
{
    CScriptedDesktop desktop;
    auto window = MakeWindow();
    StartUp(*window);
    bool propagating = true;
    // Close is refused while this reports that a check click is still being applied.
    window->IsCheckPropagationRunning = [&] { return propagating; };
    EXPECT_FALSE(window->close());
    propagating = false;
    EXPECT_TRUE(window->close());
}

TEST_F(MainDlgTest, PleaseWaitDisablesTheWindowAndCountsDots)
{
    auto window = MakeWindow();
    StartUp(*window);
    window->OnPleaseWait(true);
    EXPECT_FALSE(window->isEnabled());
    EXPECT_EQ(StatusPaneOf(*window, 0)->text(), "Please wait");
    // Dots are added over time while the wait lasts.
    EXPECT_EVENTUALLY_EQ(StatusPaneOf(*window, 0)->text(), QString("Please wait..."));
    window->OnPleaseWait(false);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(StatusPaneOf(*window, 0)->text(), "Ready");
    // Ending the wait leaves no override cursor.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The program's own window previews what is selected in its list, not only a window given results.
TEST_F(MainDlgTest, TheWindowHasItsPreviewFromTheStart)
{
    // The window is never shown, so the preview must exist from construction.
    auto window = MakeWindow();
    ASSERT_NE(PreviewOf(*window).Reader(), nullptr);
    ASSERT_NE(PreviewOf(*window).Sheet(), nullptr);
    EXPECT_EQ(window->PreviewSheet(), static_cast<QWidget*>(PreviewOf(*window).Sheet()));
}

TEST_F(MainDlgTest, PanesTakeTheirWidgetsKeepingTheirMinimums)
{
    auto window = MakeWindow();
    auto* list = new QLabel("list");
    WorkAreaOf(*window).SetResultList(list);
    auto* preview = new QLabel("preview");
    WorkAreaOf(*window).SetPreviewSheet(preview);
    EXPECT_EQ(WorkAreaOf(*window).ResultList(), list);
    EXPECT_EQ(InnerSplitterOf(*window)->widget(1), list);
    EXPECT_EQ(WorkAreaOf(*window).widget(1), preview);
    // Taking a widget raises the list's minimum width to at least 140 and the preview's minimum
    // height to at least 70.
    EXPECT_GE(list->minimumWidth(), 140);
    EXPECT_GE(preview->minimumHeight(), 70);
}

} // namespace
