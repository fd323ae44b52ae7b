// The search wizard's frame texts, picture band, help, options and language refresh, the method
// page and the folders page, and pictures of every page for a person to look at.
#include "ui/wizards/search/SearchWizardDlg.h"
#include "../support/WizardTestSupport.h"
#include "engine/SearchEngine.h"
#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "support/FixtureImages.h"
#include "support/ui/ScriptedDesktop.h"
#include "support/ui/WindowPicture.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/wizards/disks/DiskSelectionPage.h"
#include "ui/wizards/disks/ProgressBarDlg.h"
#include "ui/wizards/frame/WizardBand.h"
#include "ui/wizards/search/DiskAndFoldersSelectionPage.h"
#include "ui/wizards/search/SearchPage.h"
#include "ui/wizards/search/SearchResultsPage.h"
#include "ui/wizards/search/SearchTypePage.h"

#include <QApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The right piece sits at width - 79, and the middle pieces sit 78 apart starting at 342. A middle
// piece is added once the width passes 422, 500 and so on. For example, 642 gives a right piece at
// 563 and three middle pieces.
TEST(WizardBand, RepeatsTheMiddlePieceAsTheWidthNeeds)
{
    struct Case
    {
        int width;
        std::vector<int> middle;
        int right;
    };
    const Case cases[] = {
        {400, {}, 321},    {422, {}, 343},         {423, {342}, 344},
        {500, {342}, 421}, {501, {342, 420}, 422}, {642, {342, 420, 498}, 563},
    };
    for (const Case& c : cases) {
        const WizardBandLayout band = ComputeWizardBand(c.width);
        EXPECT_EQ(band.MiddleX, c.middle) << c.width;
        EXPECT_EQ(band.RightX, c.right) << c.width;
    }
}

class SearchWizardDialog : public testing::Test
{
protected:
    // Every test starts in English, with C mapped to the fat16 image and D to the ntfs image, and
    // with the shared search selection reset, so no test sees another test's choices.
    void SetUp() override
    {
        LoadEnglishOnce();
        const auto fat16 = ondrevo::test::FixtureImage("fat16");
        const auto ntfs = ondrevo::test::FixtureImage("ntfs");
        setenv("ONDREVO_DRIVE_MAP", ("C=" + fat16.string() + ";D=" + ntfs.string()).c_str(), 1);
        theSearchSelection = {};
    }
    void TearDown() override { unsetenv("ONDREVO_DRIVE_MAP"); }

    // The scripted desktop records calls, such as help topics, and answers path dialogs. The sink
    // counts what the search reports.
    CScriptedDesktop desktop;
    CFakeResultsSink sink;
};

// The inner block ends the wizard's life before the log is read, so both the started line and the
// stopped line are written by then.
TEST_F(SearchWizardDialog, FrameTextsLogLinesAndHelpTopics)
{
    CDebugLog log;
    {
        CSearchWizardDlg wizard(nullptr, sink);
        wizard.show();
        EXPECT_EQ(wizard.windowTitle(), "Deleted Files Search Wizard");
        EXPECT_EQ(wizard.BackButton()->text(), "< &Back");
        EXPECT_EQ(wizard.NextButton()->text(), "&Next >");
        // On the method page Back is disabled, and Next stays disabled until a method is chosen.
        EXPECT_FALSE(wizard.BackButton()->isEnabled());
        EXPECT_FALSE(wizard.NextButton()->isEnabled());
        EXPECT_TRUE(wizard.CloseButton()->isEnabled());

        const std::pair<int, const char*> pages[] = {{0, "dfsw_search_type.html"},
                                                     {1, "dfsw_disks_and_folders_selection.html"},
                                                     {2, "dfsw_disk_selection.html"}};
        // F1 on each page asks the desktop for that page's help topic.
        for (const auto& [index, topic] : pages) {
            wizard.SetActivePageByIndex(index);
            QTest::keyClick(&wizard, Qt::Key_F1);
            ASSERT_EQ(desktop.Calls.back().Kind, CScriptedDesktop::CallKind::HelpTopic);
            EXPECT_EQ(desktop.Calls.back().Text, topic);
        }
        // The search page has its own topic; index 4 and index -1 both fall back to about.html.
        EXPECT_EQ(CSearchWizardDlg::HelpTopic(3), "dfsw_search.html");
        EXPECT_EQ(CSearchWizardDlg::HelpTopic(4), "about.html");
        EXPECT_EQ(CSearchWizardDlg::HelpTopic(-1), "about.html");
        wizard.reject();
        EXPECT_EQ(wizard.result(), QDialog::Rejected);
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("Deleted Files Search Wizard started"), std::string::npos);
    EXPECT_NE(text.find("Deleted Files Search Wizard stopped"), std::string::npos);
}

// With only one language, the Options button runs the preferences at once; no popup is left open
// and the button is left unchecked.
TEST_F(SearchWizardDialog, OptionsWithOneLanguageRunsThePreferencesAtOnce)
{
    ASSERT_EQ(theLanguageManager.GetLanguageCount(), 1);
    CSearchWizardDlg wizard(nullptr, sink);
    wizard.show();
    int preferences = 0;
    // Counts the calls instead of opening the preferences.
    wizard.RunPreferences = [&](QWidget*) { ++preferences; };
    wizard.OptionsButton()->click();
    EXPECT_EQ(preferences, 1);
    EXPECT_FALSE(wizard.OptionsButton()->isChecked());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// UpdateTexts refreshes only the page that is shown and marks the others stale. A stale page
// refreshes when it is shown next.
TEST_F(SearchWizardDialog, UpdateTextsRefreshesTheShownPageAndMarksTheOthers)
{
    CSearchWizardDlg wizard(nullptr, sink);
    wizard.SetActivePageByIndex(1);
    wizard.UpdateTexts();
    EXPECT_FALSE(wizard.FoldersSelectionPage()->AreTextsStale());
    EXPECT_TRUE(wizard.TypePage()->AreTextsStale());
    EXPECT_TRUE(wizard.RunningSearchPage()->AreTextsStale());
    wizard.SetActivePageByIndex(0);
    EXPECT_FALSE(wizard.TypePage()->AreTextsStale());
}

// The complete search link, the third text, has a taller size hint than the fast link, the first
// text, and carries "(recommended)".
TEST_F(SearchWizardDialog, TheCompleteSearchLinkIsTheLargest)
{
    CSearchWizardDlg wizard(nullptr, sink);
    wizard.show();
    CSWSearchTypePage* page = wizard.TypePage();
    const int fast = page->Text(1)->sizeHint().height();
    EXPECT_GT(page->Text(3)->sizeHint().height(), fast);
    EXPECT_NE(page->Text(3)->text().indexOf("(recommended)"), -1);
}

// Next is enabled while any folder or any disk is ticked. The add row cannot be ticked and is
// known by kAddRowData.
TEST_F(SearchWizardDialog, FoldersPageTicksDecideNextAndSurviveTheSearchPage)
{
    CSearchWizardDlg wizard(nullptr, sink);
    wizard.show();
    wizard.TypePage()->ChooseMethod(SearchMethod::Fast);
    CSWDiskAndFoldersSelectionPage* page = wizard.FoldersSelectionPage();
    QTreeWidget* folders = page->FolderList();
    QTreeWidget* disks = page->DiskList();
    ASSERT_EQ(disks->topLevelItemCount(), 2);
    EXPECT_EQ(disks->headerItem()->text(2), "File System");
    // Here the documents folder lies on no listed volume: Recycle Bin, then the add row.
    ASSERT_EQ(folders->topLevelItemCount(), 2);
    QTreeWidgetItem* bin = folders->topLevelItem(0);
    QTreeWidgetItem* addRow = folders->topLevelItem(1);
    EXPECT_EQ(bin->checkState(0), Qt::Checked);
    EXPECT_FALSE(addRow->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(addRow->data(0, Qt::UserRole).toInt(), CSWDiskAndFoldersSelectionPage::kAddRowData);
    EXPECT_TRUE(wizard.NextButton()->isEnabled());
    bin->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(wizard.NextButton()->isEnabled());
    disks->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(wizard.NextButton()->isEnabled());

    // Add a folder, switch the language, then go on: the folder stays a folder, the Recycle Bin
    // row keeps its role.
    page->MapFolder = [](const std::string&) { return std::optional<std::wstring>(L"C:\\SUB"); };
    desktop.PathAnswers = {"/anywhere"};
    page->BrowseForFolder();
    folders = page->FolderList();
    // Ticks the Recycle Bin row again, since it was unticked above.
    folders->topLevelItem(0)->setCheckState(0, Qt::Checked);
    wizard.UpdateTexts();
    EXPECT_EQ(page->FolderList()->topLevelItem(0)->text(0), "Recycle Bin");
    EXPECT_EQ(page->FolderList()->topLevelItem(1)->text(0), "C:\\SUB");
    theSearchSelection.CurrentSearchMethod = SearchMethod::Fast;
    wizard.OnNext();
    std::vector<std::wstring> paths;
    for (const SelectedFolder& folder : theSearchSelection.SelectedFolders) {
        paths.push_back(folder.Path);
    }
    // D is ticked as a whole disk and adds no recycle folders; only C's three come before the
    // added folder.
    EXPECT_EQ(paths,
              (std::vector<std::wstring>{L"C:\\RECYCLER", L"C:\\RECYCLED", L"C:\\$RECYCLE.BIN", L"C:\\SUB"}));
    ASSERT_EQ(theSearchSelection.SelectedLogicalDisks.size(), 1u);
    EXPECT_EQ(theSearchSelection.SelectedLogicalDisks[0].DriveLetter, 'D');
    // The search starts on its own, so the test waits until the sink has seen one begin.
    ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));

    // Back from the search: the disk tick is still there; after the method page it is gone.
    wizard.OnBack();
    ASSERT_EQ(wizard.GetActivePage(), page);
    EXPECT_EQ(page->DiskList()->topLevelItem(1)->checkState(0), Qt::Checked);
    // Choosing the method again clears the disk ticks but keeps the ticked added folder.
    wizard.OnBack();
    wizard.TypePage()->ChooseMethod(SearchMethod::Fast);
    EXPECT_EQ(page->DiskList()->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(page->FolderList()->topLevelItem(1)->checkState(0), Qt::Checked);
}

// Saves a picture of each page for a person to look at; each save must return a non-empty path.
// The Complete method leads to the disk page, and Next from there starts the search, after which
// the wizard hides itself.
TEST_F(SearchWizardDialog, PicturesOfEveryPage)
{
    CSearchWizardDlg wizard(nullptr, sink);
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    EXPECT_FALSE(SaveWindowPicture(wizard, "search-wizard-0-method").empty());
    wizard.TypePage()->ChooseMethod(SearchMethod::Fast);
    EXPECT_FALSE(SaveWindowPicture(wizard, "search-wizard-1-folders").empty());
    wizard.OnBack();
    wizard.TypePage()->ChooseMethod(SearchMethod::Complete);
    wizard.DiskSelectionPage()->DiskList()->item(0)->setSelected(true);
    EXPECT_FALSE(SaveWindowPicture(wizard, "search-wizard-2-disks").empty());
    wizard.OnNext();
    EXPECT_FALSE(SaveWindowPicture(wizard, "search-wizard-3-search").empty());
    ASSERT_TRUE(WaitUntil([&] { return !wizard.isVisible(); }));

    // A wizard with no run to hand over shows the results page until its queued close.
    CSearchWizardDlg resultsWizard(nullptr, sink);
    resultsWizard.show();
    resultsWizard.SetActivePageByIndex(CSearchWizardDlg::ResultsPage);
    EXPECT_FALSE(SaveWindowPicture(resultsWizard, "search-wizard-4-results").empty());

    // The job passed in only returns 0; the dialog is shown with a fixed text and a bar at 42 for
    // its picture.
    CProgressBarDlg progress(nullptr, [](CProgressReporter&) { return 0; });
    progress.Text()->SetHtml("Logical disk C: (<b>16 MB</b>):");
    progress.Bar()->setValue(42);
    progress.show();
    EXPECT_FALSE(SaveWindowPicture(progress, "disk-image-progress").empty());
}

} // namespace
