// The preferences sheet over a private settings store and log: what it shows, what OK writes, that
// Cancel and unopened pages write nothing, and the help topic of the page in front.
#include "ui/main/preferences/PreferencesDlg.h"
#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/preferences/PreferenceValues.h"

#include "support/TestPaths.h"
#include "support/ui/ScriptedDesktop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Registry-style keys of the Search and Log File pages; the tests read the stored values back
// under them through Dword and GetString.
const wchar_t kSearchKey[] = L"Options\\Preferences\\Search";
const wchar_t kLogKey[] = L"Options\\Preferences\\Log File";

// Each test gets its own store file, a log and a dialog built over both, while the scripted
// desktop answers choosers and questions and keeps the calls in order in Calls for the tests to
// inspect.
class PreferencesDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The directory is named after the running test so tests never share a store, and
        // remove_all clears what an earlier run of the same test left.
        m_root = ondrevo::test::BuildScratchDir() / "preferences" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_settings = std::make_unique<CRegistrySettings>(m_root / "store.xml");
        m_settings->Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
        m_dialog = std::make_unique<CPreferencesDlg>(*m_settings, m_log);
    }

    // The value starts at 0 so the result is defined whatever GetDword does with it.
    uint32_t Dword(const wchar_t* key, const wchar_t* name) const
    {
        uint32_t value = 0;
        m_settings->GetDword(key, name, value);
        return value;
    }

    // A missing widget is reported as a non-fatal failure naming it, and null is returned.
    template <typename T> T* Child(const char* name)
    {
        T* child = m_dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Tests call this again after accept or reject to reopen the same dialog object.
    void Open() { m_dialog->show(); }

    // selectAll first so the typed text replaces the current value; keyClicks sends one key event
    // per character, so the field's limits apply as each key lands.
    static void Type(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    fs::path m_root;
    std::unique_ptr<CRegistrySettings> m_settings;
    CLogFile m_log;
    // Members are destroyed in reverse order, so the dialog goes before the log and the store it
    // was built over.
    std::unique_ptr<CPreferencesDlg> m_dialog;
    CScriptedDesktop m_desktop;
};

TEST_F(PreferencesDlgTest, OpensOnTheSearchPageWithTheStoredValues)
{
    // 5 * 1024 + 300 = 5420 bytes is shown as "5": the field shows whole kilobytes and drops the
    // 300-byte remainder.
    m_settings->SetDword(kSearchKey, L"Default size of deleted file", 5 * 1024 + 300, true);
    m_settings->SetDword(kSearchKey, L"Skip temporary files", 0, true);
    Open();
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(m_dialog->ActivePage(), 0);
    EXPECT_EQ(Child<QLineEdit>("defaultSize")->text(), QStringLiteral("5"));
    EXPECT_FALSE(Child<QCheckBox>("Skip temporary files")->isChecked());
    // No value is stored for this box, and it shows checked.
    EXPECT_TRUE(Child<QCheckBox>("Skip overwritten files")->isChecked());
    // Only the Search page has been shown, so page 1 is not yet built.
    EXPECT_FALSE(m_dialog->IsPageInitialised(1));
}

TEST_F(PreferencesDlgTest, SizeFieldHoldsOneToThirtyTwoAndOkStoresKilobytes)
{
    struct Case
    {
        const char* typed;
        const char* shown;
        uint32_t stored;
    };
    // Each keystroke is limited to 1..32: "0" becomes 1 and stores 1 * 1024 = 1024; "45" passes 32
    // on its second key and stores 32 * 1024 = 32768; "12" stores 12288.
    for (const Case& c : {Case{"0", "1", 1024}, Case{"45", "32", 32768}, Case{"12", "12", 12288}}) {
        Open();
        auto* size = Child<QLineEdit>("defaultSize");
        Type(size, QString::fromLatin1(c.typed));
        EXPECT_EQ(size->text(), QString::fromLatin1(c.shown)) << c.typed;
        m_dialog->accept();
        EXPECT_EQ(Dword(kSearchKey, L"Default size of deleted file"), c.stored) << c.typed;
    }
    Open();
    auto* size = Child<QLineEdit>("defaultSize");
    // Backspace over the selection empties the field, which then falls back to 1.
    size->selectAll();
    QTest::keyClick(size, Qt::Key_Backspace);
    EXPECT_EQ(size->text(), QStringLiteral("1")) << "an emptied field holds 1";
}

TEST_F(PreferencesDlgTest, DetectionBoxEnablesTheSizeField)
{
    Open();
    auto* detect = Child<QCheckBox>("Determine files types");
    auto* size = Child<QLineEdit>("defaultSize");
    EXPECT_TRUE(size->isEnabled());
    // The click disables the size field and OK stores 0, so the box starts checked.
    detect->click();
    EXPECT_FALSE(size->isEnabled());
    m_dialog->accept();
    EXPECT_EQ(Dword(kSearchKey, L"Determine files types"), 0u);
}

TEST_F(PreferencesDlgTest, CancelAndUnopenedPagesWriteNothing)
{
    // The mode is written straight into the store; the dialog must keep it, not replace it with an
    // entry of its list.
    m_settings->SetDword(kLogKey, L"Mode", 9, true); // a mode the list does not offer
    // The store file's write time shows whether anything was written.
    const auto storeBefore = fs::last_write_time(m_root / "store.xml");
    Open();
    Child<QCheckBox>("Skip temporary files")->click();
    m_dialog->reject();
    Open();
    // OK with nothing changed, after the Cancel above dropped the click.
    m_dialog->accept(); // the Log File page was never shown
    EXPECT_EQ(Dword(kSearchKey, L"Skip temporary files"), 1u);
    EXPECT_EQ(Dword(kLogKey, L"Mode"), 9u);
    EXPECT_EQ(fs::last_write_time(m_root / "store.xml"), storeBefore) << "nothing changed, nothing written";
}

TEST_F(PreferencesDlgTest, LogFilePageStoresNameAndModeAndOpensTheLog)
{
    Open();
    // Showing page 1 builds it, so its widgets can be looked up only from here on.
    m_dialog->SetActivePage(1);
    auto* mode = Child<QComboBox>("mode");
    auto* name = Child<QLineEdit>("name");
    EXPECT_EQ(mode->count(), 5);
    EXPECT_EQ(mode->itemText(4), QStringLiteral("Append to the existing file (Debug)"));
    // With no stored mode the list is on 0 and the name field is disabled; mode 3 enables it.
    EXPECT_FALSE(name->isEnabled()) << "mode 0 leaves the name off";
    mode->setCurrentIndex(3);
    EXPECT_TRUE(name->isEnabled());
    const QString path = QString::fromStdString((m_root / "run.log").string());
    // The chooser answers a name without a suffix, and the dialog adds ".log" to give path.
    m_desktop.PathAnswers = {QString::fromStdString((m_root / "run").string())};
    for (QPushButton* button : m_dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Browse..."))
            button->click();
    EXPECT_EQ(name->text(), path) << "the chooser's name gets the .log suffix";
    m_dialog->accept();

    std::wstring storedName;
    m_settings->GetString(kLogKey, L"Name", storedName);
    EXPECT_EQ(QString::fromStdWString(storedName), path);
    EXPECT_EQ(Dword(kLogKey, L"Mode"), 3u);
    // OK with a file mode opens the log the dialog was given; it is closed before the test ends.
    EXPECT_TRUE(m_log.IsOpen());
    m_log.Close();
}

TEST_F(PreferencesDlgTest, LogFileBrowseAsksAboutTheNameWithItsSuffix)
{
    // A file already exists at the name the chooser's answer will get once ".log" is added.
    std::ofstream(m_root / "kept.log") << "an earlier log";
    const QString typed = QString::fromStdString((m_root / "kept").string());
    const QString chosen = typed + ".log";
    Open();
    m_dialog->SetActivePage(1);
    Child<QComboBox>("mode")->setCurrentIndex(3);
    auto* name = Child<QLineEdit>("name");
    // Declining to replace the file must leave this earlier text in place.
    name->setText("/var/log/first.log");
    QPushButton* browse = nullptr;
    for (QPushButton* button : m_dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Browse..."))
            browse = button;
    ASSERT_NE(browse, nullptr);

    // The chooser answers first with the bare name and then with an empty string, which ends the
    // second chooser without a choice; the only question is answered No.
    m_desktop.PathAnswers = {typed, QString()};
    m_desktop.MessageAnswers = {MessageAnswer::No};
    browse->click();
    EXPECT_EQ(name->text(), "/var/log/first.log");
    ASSERT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    // Calls[0] is the first chooser and Calls[1] the question, which names the path with its
    // suffix.
    EXPECT_EQ(m_desktop.Calls[1].Text, chosen + " already exists. Do you want to replace it?");
    EXPECT_EQ(m_desktop.Calls[2].Text, chosen) << "the chooser opens again on that name";

    m_desktop.PathAnswers = {typed};
    // Calls build up across clicks, so the second question makes the count 2; Yes keeps the
    // existing file's name.
    m_desktop.MessageAnswers = {MessageAnswer::Yes};
    browse->click();
    EXPECT_EQ(name->text(), chosen);
    EXPECT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::Message), 2);
}

TEST_F(PreferencesDlgTest, HelpShowsTheTopicOfThePageInFront)
{
    Open();
    // F1 goes to the focused widget, so the window must be active first.
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get()));
    // Calls[0] and Calls[1] are the two help requests, since nothing else reached the desktop
    // before them.
    QTest::keyClick(m_dialog->findChild<QTreeWidget*>(), Qt::Key_F1);
    m_dialog->SetActivePage(1);
    QTest::keyClick(Child<QLineEdit>("name"), Qt::Key_F1);
    ASSERT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::HelpTopic), 2);
    EXPECT_EQ(m_desktop.Calls[0].Text, QStringLiteral("preferences_window_search.html"));
    EXPECT_EQ(m_desktop.Calls[1].Text, QStringLiteral("preferences_window_log_file.html"));
}

TEST(PreferenceTexts, ChooserFiltersBecomeQtNameFilters)
{
    // "|"-separated description and pattern pairs ending in "||" become ";;"-separated Qt filters,
    // and "*.*" becomes "*"; a description without patterns in parentheses gets them added, ";"
    // turned to spaces; an empty string stays empty.
    EXPECT_EQ(QtNameFilters(L"Log files (*.log)|*.log|All Files (*.*)|*.*||"),
              L"Log files (*.log);;All Files (*)");
    EXPECT_EQ(QtNameFilters(L"Texts|*.txt;*.text||"), L"Texts (*.txt *.text)");
    EXPECT_EQ(QtNameFilters(L""), L"");
}

} // namespace
