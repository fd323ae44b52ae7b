// The main window's menu and commands: the menu's texts and pictures, the Undelete command's checks,
// help, support mails, preferences and about, the language switch and the first run's language.
#include "../MainWindowParts.h"
#include "engine/ResultSet.h"
#include "foundation/LanguageManager.h"
#include "foundation/ProgramInfo.h"
#include "foundation/ProgramInfoDefaults.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/main/AboutDlg.h"
#include "ui/main/MainDlg.h"
#include "ui/main/filter/FoldersFilterPage.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/preferences/PreferencesDlg.h"
#include "ui/main/results/MainResults.h"

#include "support/TestLanguages.h"
#include "support/TestPaths.h"
#include "support/ui/Eventually.h"
#include "support/ui/NextModal.h"
#include "support/ui/ScriptedDesktop.h"
#include "support/ui/WindowPicture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class MainDlgCommandsTest : public testing::Test
{
protected:
    // Every test gets a fresh store file named after itself and the built-in program information;
    // the global result counters are saved for TearDown.
    void SetUp() override
    {
        m_storeFile = ondrevo::test::BuildScratchDir() / "main-window-commands" /
                      (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".xml");
        fs::remove(m_storeFile);
        m_settings = std::make_unique<CRegistrySettings>(m_storeFile);
        m_settings->Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
        for (const auto& [key, value] : BuiltInProgramInfo())
            theProgramInfo.SetValue(key, value);
        m_savedCounters = theResultCounters;
    }

    // Undoes changes to process-wide state: the counters, the selected language and the LC_ALL
    // locale that the first-run test sets.
    void TearDown() override
    {
        theResultCounters = m_savedCounters;
        theLanguageManager.SelectLanguage(0);
        unsetenv("LC_ALL");
    }

    // The wizard launchers only count calls, so commands that would open a wizard can be checked
    // without one appearing.
    std::unique_ptr<CMainDlg> MakeWindow()
    {
        WizardLaunchers launchers;
        launchers.RunSearchWizard = [this](QWidget*) { ++m_searchWizardRuns; };
        launchers.RunUndeleteWizard = [this](QWidget*) { ++m_undeleteWizardRuns; };
        return std::make_unique<CMainDlg>(launchers, m_runs, *m_settings);
    }

    static QMenu* TopMenu(CMainDlg& window, int index)
    {
        // Index 0 is File and 2 is Help, in the order the first test checks.
        return window.MenuBar()->actions().value(index)->menu();
    }

    static QStringList Texts(const QMenu* menu)
    {
        QStringList texts;
        // Separators appear as a dash, so the expected lists also fix where they sit.
        for (const QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    static QAction* Item(const QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        // A missing item fails the test, naming its text, and returns null.
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }

    std::wstring StoredLanguage() const
    {
        std::wstring name;
        // Reads the stored Language value into a string that starts empty.
        m_settings->GetString(L"Options\\Preferences", L"Language", name);
        return name;
    }

    // Closes whatever modal window opens next, and says which it was.
    void CloseNextModal(QString* className)
    {
        // Closing the modal from the hook ends its event loop, so the trigger that opened it
        // returns and the test goes on.
        OnNextModal([className](QWidget& modal) {
            *className = QString::fromLatin1(modal.metaObject()->className());
            modal.close();
        });
    }

    fs::path m_storeFile;
    std::unique_ptr<CRegistrySettings> m_settings;
    ResultSetList m_runs;
    ResultCounters m_savedCounters;
    CScriptedDesktop m_desktop;
    int m_searchWizardRuns = 0;
    int m_undeleteWizardRuns = 0;
};

TEST_F(MainDlgCommandsTest, TheMenuHasItsTextsAndPictures)
{
    // This holds only while the built-in language alone is loaded; tests that call
    // LoadTestLanguages add more.
    ASSERT_EQ(theLanguageManager.GetLanguageCount(), 1) << "runs before any test loads languages";
    auto window = MakeWindow();
    QStringList tops;
    for (QAction* action : window->MenuBar()->actions())
        tops << action->text();
    EXPECT_EQ(tops, (QStringList{"&File", "&Options", "&Help"}));
    EXPECT_EQ(Texts(TopMenu(*window, 0)),
              (QStringList{"&Search for Deleted Files...", "Undelete Selected Files", "E&xit"}));
    EXPECT_EQ(Texts(TopMenu(*window, 2)), (QStringList{"&Contents", "-", "&Support", "-", "&About..."}));
    // File's first item has a picture and Exit has none.
    EXPECT_FALSE(TopMenu(*window, 0)->actions()[0]->icon().isNull());
    EXPECT_TRUE(TopMenu(*window, 0)->actions()[2]->icon().isNull());
    EXPECT_FALSE(window->LanguageMenu()->menuAction()->isVisible()) << "one language: no Language item";
    EXPECT_EQ(Texts(Item(TopMenu(*window, 2), "&Support")->menu()),
              (QStringList{"Suggest a &Feature...", "Report a &Bug...", "Request &Information..."}));
}

TEST_F(MainDlgCommandsTest, UndeleteChecksWhatWasFoundAndTicked)
{
    auto window = MakeWindow();
    theResultCounters.FoundCount = 0;
    // With FoundCount 0 the command runs the search wizard rather than the undelete one.
    window->OnUndeleteSelectedFiles();
    EXPECT_EQ(m_searchWizardRuns, 1) << "nothing found: the search wizard instead";

    // Live files alone (a whole-disk search's found volume) are files to undelete too.
    theResultCounters.FoundCount = 3;
    theResultCounters.DeletedCount = 0;
    theResultCounters.ToUndeleteCount = 0;
    // The scripted desktop answers the coming warning with Ok.
    m_desktop.MessageAnswers = {MessageAnswer::Ok};
    // Three files are found but none is ticked, so the toolbar command shows a Warning asking to
    // select files and starts no wizard.
    CommandOf(*window, CMainToolBar::ID_UNDELETE_SELECTED_FILES)->trigger();
    ASSERT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(m_desktop.Calls[0].Caption, QStringLiteral("Warning"));
    EXPECT_TRUE(m_desktop.Calls[0].Text.startsWith(QStringLiteral("Please select the files")));
    EXPECT_EQ(m_undeleteWizardRuns, 0);

    theResultCounters.ToUndeleteCount = 2;
    // Once two files are ticked, the File menu item reaches the same command and starts the
    // undelete wizard.
    Item(TopMenu(*window, 0), "Undelete Selected Files")->trigger();
    EXPECT_EQ(m_undeleteWizardRuns, 1);
}

TEST_F(MainDlgCommandsTest, HelpAndSupportMailsGoThroughTheDesktop)
{
    auto window = MakeWindow();
    window->show();
    Item(TopMenu(*window, 2), "&Contents")->trigger();
    QMenu* support = Item(TopMenu(*window, 2), "&Support")->menu();
    for (QAction* action : support->actions())
        action->trigger();
    // One help-topic call for Contents, plus one mail for each support item.
    ASSERT_EQ(m_desktop.Calls.size(), 4u);
    EXPECT_EQ(m_desktop.Calls[0].Kind, CScriptedDesktop::CallKind::HelpTopic);
    EXPECT_EQ(m_desktop.Calls[0].Text, QStringLiteral("about.html"));
    const QString date = QString::fromStdWString(theProgramInfo.GetValue("CompilationDate"));
    // Each subject is the program name, then the version and the compilation date in brackets,
    // then a prefix per item; Request Information has no prefix.
    const QString expected[] = {
        "Ondrevo 3.0 [" + date + "] / Need a feature: ", "Ondrevo 3.0 [" + date + "] / Found a bug: ",
        "Ondrevo 3.0 [" + date + "] / "};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_desktop.Calls[static_cast<size_t>(i) + 1].Kind, CScriptedDesktop::CallKind::SendMail);
        EXPECT_EQ(m_desktop.Calls[static_cast<size_t>(i) + 1].Caption,
                  QStringLiteral("support@kelvarn.example"));
        EXPECT_EQ(m_desktop.Calls[static_cast<size_t>(i) + 1].Text, expected[i]);
    }
}

TEST_F(MainDlgCommandsTest, PreferencesAndAboutOpenModally)
{
    auto window = MakeWindow();
    window->show();
    QString opened;
    CloseNextModal(&opened);
    CommandOf(*window, CMainToolBar::ID_PREFERENCES)->trigger();
    EXPECT_EQ(opened, QStringLiteral("CPreferencesDlg"));
    // After the dialog is closed, preferences report page 0 as active.
    EXPECT_EQ(window->Preferences().ActivePage(), 0);

    opened.clear();
    CloseNextModal(&opened);
    Item(TopMenu(*window, 2), "&About...")->trigger();
    EXPECT_EQ(opened, QStringLiteral("CAboutDlg"));
}

TEST_F(MainDlgCommandsTest, SwitchingTheLanguageRetranslatesAndIsStored)
{
    ondrevo::test::LoadTestLanguages();
    auto window = MakeWindow();
    // With the test languages loaded the Language menu shows, one item per extra language, German
    // with its native name.
    ASSERT_TRUE(window->LanguageMenu()->menuAction()->isVisible());
    EXPECT_EQ(Texts(window->LanguageMenu()), (QStringList{"German (Deutsch)", "Klingon"}));
    QSignalSpy applied(window.get(), &CMainDlg::languageApplied);

    // Picking German translates the menu bar and the status line, checks its item and makes it the
    // default, emits languageApplied once and stores the name.
    window->LanguageMenu()->actions()[0]->trigger();
    EXPECT_EQ(
        QString::fromWCharArray(theLanguageManager.GetLanguageName(theLanguageManager.GetCurrentLanguage())),
        QStringLiteral("German"));
    EXPECT_EQ(window->MenuBar()->actions()[0]->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(StatusPaneOf(*window, 0)->text(), QStringLiteral("Bereit"));
    EXPECT_TRUE(window->LanguageMenu()->actions()[0]->isChecked());
    EXPECT_EQ(window->LanguageMenu()->defaultAction(), window->LanguageMenu()->actions()[0]);
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(StoredLanguage(), L"German");

    // The current language again: nothing happens, nothing is written.
    const auto written = fs::last_write_time(m_storeFile);
    window->LanguageMenu()->actions()[0]->trigger();
    EXPECT_EQ(applied.count(), 1);
    EXPECT_EQ(fs::last_write_time(m_storeFile), written);

    // A name no language has keeps the current one and stores its name.
    window->ApplyLanguage(L"Vulcan");
    EXPECT_EQ(StoredLanguage(), L"German");
    EXPECT_EQ(applied.count(), 2);
    SaveWindowPicture(*window, QStringLiteral("main-window-german"));
}

TEST_F(MainDlgCommandsTest, TheFirstRunChoosesFromTheLocaleAndLaterRunsUseTheStoredLanguage)
{
    ondrevo::test::LoadTestLanguages();
    // A first run under a German locale takes German and stores it; the block destroys that window
    // before the second one is made.
    setenv("LC_ALL", "de_AT.UTF-8", 1);
    {
        auto first = MakeWindow();
        EXPECT_EQ(first->MenuBar()->actions()[0]->text(), QStringLiteral("&Datei"));
        EXPECT_EQ(StoredLanguage(), L"German");
    }
    // Back to language 0, so the second window must apply the stored choice itself.
    theLanguageManager.SelectLanguage(0);
    setenv("LC_ALL", "fr_FR.UTF-8", 1); // no French file: the rule would keep English
    // Storing Klingon makes the later window start in Klingon, whose File menu reads &De'.
    m_settings->SetString(L"Options\\Preferences", L"Language", L"Klingon", true);
    auto second = MakeWindow();
    EXPECT_EQ(second->MenuBar()->actions()[0]->text(), QStringLiteral("&De'"));
}

TEST_F(MainDlgCommandsTest, TheFilterIsTheThirdResultsPageAndANewSearchTurnsItOff)
{
    auto window = MakeWindow();
    CFoldersFilterPage* page = FilterPageOf(*window);
    ASSERT_NE(page, nullptr);
    // The filter page is tab 2 of the results sheet, and its link stays disabled until a run
    // exists.
    EXPECT_EQ(window->Results()->Sheet()->indexOf(page), 2);
    EXPECT_FALSE(page->Link()->isEnabled());

    // The window is driven as a results sink, in the order a search calls it: begin, items
    // appended, results marked not ready, files found, end.
    ISearchResultsSink& sink = *window;
    auto run = std::make_shared<ResultSet>(0);
    m_runs.Append(run);
    sink.OnSearchBegin(run);
    FoundItem item;
    item.Name = L"one.jpg";
    item.FolderPath = L"C:\\a\\";
    item.SourceIndex = 0;
    run->Append(item);
    sink.SetResultsReady(false);
    sink.OnFilesFound(run, 1);
    sink.OnSearchEnd(run);
    // Results become ready asynchronously, so the test polls rather than checking at once.
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return sink.IsResultsReady(); }));
    EXPECT_TRUE(page->Link()->isEnabled()) << "a run exists: the filter can be turned on";

    FilterOptions options;
    options.AnyOn = options.NameMaskOn = true;
    options.NameMask = L"*.jpg";
    // EditOptions is replaced so no dialog opens; returning true accepts the given options, after
    // which the page builds its tree and turns the filter on.
    page->EditOptions = [&options](FilterOptions& edited) {
        edited = options;
        return true;
    };
    page->OnOpenFilterOptions();
    EXPECT_FALSE(page->Tree().IsEmpty());
    EXPECT_TRUE(page->Options().AnyOn);

    auto next = std::make_shared<ResultSet>(0);
    m_runs.Append(next);
    // A new search empties the tree and turns the filter off, but keeps the name mask.
    sink.OnSearchBegin(next);
    EXPECT_TRUE(page->Tree().IsEmpty());
    EXPECT_FALSE(page->Options().AnyOn);
    EXPECT_EQ(page->Options().NameMask, L"*.jpg");
    // Cancelling ends the search begun above before the window is destroyed.
    sink.OnSearchCancelled();
}

} // namespace
