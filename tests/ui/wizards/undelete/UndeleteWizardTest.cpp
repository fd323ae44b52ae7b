// The undelete wizard's pages through their widgets, with a run that only counts.
#include <QListWidget>

#include <gtest/gtest.h>

#include "ui/kits/CustomProgressCtrl.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "FakeUndeleteJob.h"
#include "UndeleteTestSupport.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "support/TestPaths.h"
#include "support/ui/Eventually.h"
#include "support/ui/ScriptedDesktop.h"
#include "support/ui/WindowPicture.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/wizards/undelete/UWFolderSelectionPage.h"
#include "ui/wizards/undelete/UWRecoveryResultPage.h"
#include "ui/wizards/undelete/UWUndeletePage.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

namespace fs = std::filesystem;
using ondrevo::test::CTempFolder;

namespace {

// Settings section that the wizard reads the last result folder from and writes an accepted one
// to; StoredFolder reads its "Result Folder" value.
const wchar_t kLastSettings[] = L"Options\\Last Settings";

// Each test gets a new scratch folder holding the settings file and an "out" folder, a scripted
// desktop, and a selection of one 100-byte file. m_selection must be set up before Open(), because
// the wizard is built from it.
class UndeleteWizardTest : public ::testing::Test
{
protected:
    // m_settings and m_output both use m_folder's path, so m_folder must stay declared before
    // them; members are initialised in declaration order.
    UndeleteWizardTest() : m_settings(m_folder.Path() / "settings.xml")
    {
        ondrevo::test::LoadEnglishTexts();
        m_settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
        fs::create_directory(m_output);
        // One tebibyte of free space, so the space check passes unless a test lowers it.
        m_desktop.FreeSpaceAnswer = uint64_t{1} << 40;
        // With 100 bytes to undelete, a free space of 100 is refused and 101 is accepted (see the
        // refused and accepted folder tests), so the check needs strictly more space than the
        // selection.
        m_selection.FilesToUndelete = 1;
        m_selection.BytesToUndelete = 100;
        m_selection.Settings = &m_settings;
        // Folders lie on no lettered volume unless a test says so.
        m_selection.MapFolder = [](const std::string&) { return std::optional<std::wstring>(); };
        // Every test has a job factory, even one that never starts a run.
        UseJob({});
    }

    // Replaces the job factory. The script is captured by value, and each job made is kept in
    // m_job so the test can release it or read its progress.
    void UseJob(CFakeUndeleteJob::Script script)
    {
        m_selection.MakeJob = [this, script] {
            m_job = std::make_shared<CFakeUndeleteJob>(script);
            return m_job;
        };
    }

    // The window is shown so that isVisible() on its children, as used by WarningText, can be
    // true.
    std::unique_ptr<CUndeleteWizardDlg> Open()
    {
        auto wizard = std::make_unique<CUndeleteWizardDlg>(nullptr, m_selection);
        wizard->show();
        return wizard;
    }

    // The string starts empty, and tests compare the result with L"" to show that a refused folder
    // left nothing stored.
    std::wstring StoredFolder() const
    {
        std::wstring folder;
        m_settings.GetString(kLastSettings, L"Result Folder", folder);
        return folder;
    }

    // Types the folder and presses Next.
    static void Next(CUndeleteWizardDlg& wizard, const std::string& folder)
    {
        wizard.FolderPage()->FolderEdit()->setText(QString::fromStdString(folder));
        wizard.NextButton()->click();
    }

    // A hidden warning reads as empty, so a stale text left in a hidden label cannot satisfy a
    // contains() check.
    static QString WarningText(CUndeleteWizardDlg& wizard)
    {
        CRichTextLabel* warning = wizard.FolderPage()->Warning();
        return warning->isVisible() ? warning->text() : QString();
    }

    // Going by the run test, rows 0 and 1 show the selection's file and byte counts, and rows 2
    // and 3 show the files and bytes done so far.
    static QString Row(CUndeleteWizardDlg& wizard, int row) { return wizard.UndeletePage()->RowValue(row); }

    CTempFolder m_folder;
    fs::path m_output = m_folder.Path() / "out";
    CRegistrySettings m_settings;
    CScriptedDesktop m_desktop;
    UndeleteSelection m_selection;
    // Stays null until the wizard starts a run and calls MakeJob.
    std::shared_ptr<CFakeUndeleteJob> m_job;
};

// The stored folder is shown as stored, trailing separator included. Next depends only on the edit
// holding some text.
TEST_F(UndeleteWizardTest, FolderPageShowsTheStoredFolderAndNeedsText)
{
    m_settings.SetString(kLastSettings, L"Result Folder", m_output.wstring() + L"/", true);
    auto wizard = Open();
    EXPECT_EQ(wizard->GetActivePage(), wizard->FolderPage());
    EXPECT_EQ(wizard->windowTitle(), "Deleted Files Undelete Wizard");
    EXPECT_EQ(wizard->FolderPage()->FolderEdit()->text().toStdString(), m_output.string() + "/");
    EXPECT_FALSE(wizard->BackButton()->isEnabled());
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    EXPECT_TRUE(wizard->CloseButton()->isEnabled());
    SaveWindowPicture(*wizard, "undelete-folder-page");

    wizard->FolderPage()->FolderEdit()->clear();
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    QTest::keyClicks(wizard->FolderPage()->FolderEdit(), "/");
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
}

TEST_F(UndeleteWizardTest, RefusedFoldersWarnAndAreNotStored)
{
    // The last two cases check the two halves of one message, with free space exactly at and just
    // below the 100 bytes needed.
    struct Case
    {
        std::string folder;
        uint64_t free;
        const char* warning;
    } cases[] = {
        {(m_output / "missing").string(), uint64_t{1} << 40,
         "Invalid folder selected. Please select another one."},
        {"relative/folder", uint64_t{1} << 40, "Invalid folder selected. Please select another one."},
        // The folder's volume has no letter: its mount point names it.
        {m_output.string(), 100, "Not enough free space on the logical disk /"},
        {m_output.string(), 99, " to save undeleted files. Please select a folder on another one."},
    };
    auto wizard = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The desktop is asked for free space when Next validates the folder, so the answer must
        // be set before Next.
        m_desktop.FreeSpaceAnswer = c.free;
        Next(*wizard, c.folder);
        EXPECT_EQ(wizard->GetActivePage(), wizard->FolderPage());
        EXPECT_TRUE(WarningText(*wizard).contains(c.warning)) << WarningText(*wizard).toStdString();
        // The warning must be coloured, either by a red value or by some colour attribute in its
        // rich text.
        EXPECT_TRUE(WarningText(*wizard).contains("#FF0000", Qt::CaseInsensitive) ||
                    WarningText(*wizard).contains("color", Qt::CaseInsensitive));
        EXPECT_EQ(StoredFolder(), L"");
    }
    SaveWindowPicture(*wizard, "undelete-folder-refused");
    // Checking the folders must not leave any file behind in the output folder.
    EXPECT_TRUE(fs::is_empty(m_output));
}

// A folder that exists but takes no file: root writes through permission bits, not through a
// read-only mount.
TEST_F(UndeleteWizardTest, AFolderOnAReadOnlyFileSystemIsRefused)
{
    // The test depends on the mount having succeeded.
    ondrevo::test::CScopedTmpfs readOnly("64k", true);
    ONDREVO_REQUIRE_MOUNT(readOnly.IsMounted());
    auto wizard = Open();
    Next(*wizard, readOnly.Path().string());
    EXPECT_EQ(wizard->GetActivePage(), wizard->FolderPage());
    EXPECT_TRUE(WarningText(*wizard).contains("Invalid folder selected."))
        << WarningText(*wizard).toStdString();
    EXPECT_EQ(StoredFolder(), L"");
}

// First the folder does not exist yet, so it is refused as invalid. Once it exists, pressing Next
// again with the same text reaches the space check. That check refuses 100 free bytes and names
// the mount point, not the typed folder.
TEST_F(UndeleteWizardTest, TooLittleSpaceNamesAnUnletteredVolumeByItsMountPoint)
{
    ondrevo::test::CScopedTmpfs volume("64k");
    ONDREVO_REQUIRE_MOUNT(volume.IsMounted());
    m_desktop.FreeSpaceAnswer = 100;
    auto wizard = Open();
    Next(*wizard, volume.Path().string() + "/results/");
    EXPECT_TRUE(WarningText(*wizard).contains("Invalid folder"));
    fs::create_directory(volume.Path() / "results");
    wizard->NextButton()->click();
    EXPECT_TRUE(WarningText(*wizard).contains(
        QString::fromStdString("Not enough free space on the logical disk " + volume.Path().string() +
                               " to save undeleted files. Please select a folder on another one.")))
        << WarningText(*wizard).toStdString();
    SaveWindowPicture(*wizard, "undelete-folder-no-space-mount-point");
}

// 101 is the smallest free space the 100-byte selection accepts. The separator is added to the
// stored folder, and the default job then runs straight to the result page.
TEST_F(UndeleteWizardTest, AcceptedFolderIsStoredWithItsSeparator)
{
    m_desktop.FreeSpaceAnswer = 101;
    auto wizard = Open();
    Next(*wizard, m_output.string());
    EXPECT_EQ(StoredFolder(), m_output.wstring() + L"/");
    EXPECT_EVENTUALLY_EQ(wizard->GetActivePage(), static_cast<CWizardPage*>(wizard->ResultPage()));
}

// Every path under the scratch folder maps to E:. Drive E has three ticked files, so the output
// folder is on a disk being recovered from. F has none and plays no part.
TEST_F(UndeleteWizardTest, SameDiskWarningIsAdviceOnly)
{
    // The scratch folder's file system plays drive E:, which holds ticked files.
    m_selection.MapFolder = [this](const std::string& folder) {
        return folder.starts_with(m_folder.Path().string()) ? std::optional<std::wstring>(L"E:\\out")
                                                            : std::nullopt;
    };
    m_selection.SelectedPerDrive = {{L"E", 3}, {L"F", 0}};
    auto wizard = Open();
    // A folder that does not exist gets the invalid warning first. Changing the text alone, with
    // no Next, then replaces it with the same-disk advice.
    Next(*wizard, m_output.string() + "/not/yet");
    EXPECT_TRUE(WarningText(*wizard).contains("Invalid folder"));
    wizard->FolderPage()->FolderEdit()->setText(QString::fromStdString(m_output.string()));
    EXPECT_TRUE(WarningText(*wizard).contains("located on the logical disk E:. It is strongly recommended"))
        << WarningText(*wizard).toStdString();
    // The advice does not block: Next stays enabled, and pressing it below still reaches the
    // result page.
    EXPECT_TRUE(wizard->NextButton()->isEnabled());
    // The remembered warning is shown again when the texts are rebuilt (a language switch).
    wizard->UpdateTexts();
    EXPECT_TRUE(WarningText(*wizard).contains("logical disk E:"));
    SaveWindowPicture(*wizard, "undelete-folder-same-disk");

    // With no ticked files on E:, a second wizard shows no advice and remembers no warning key.
    m_selection.SelectedPerDrive = {{L"E", 0}};
    auto other = Open();
    other->FolderPage()->FolderEdit()->setText(QString::fromStdString(m_output.string()));
    EXPECT_EQ(WarningText(*other), "");
    EXPECT_TRUE(other->FolderPage()->WarningKey().empty());

    wizard->NextButton()->click();
    EXPECT_EVENTUALLY_EQ(wizard->GetActivePage(), static_cast<CWizardPage*>(wizard->ResultPage()));
}

// The first chooser answer fills the edit. The second answer is empty, and the edit keeps the
// earlier text.
TEST_F(UndeleteWizardTest, BrowseFillsTheEditUnlessCancelled)
{
    auto wizard = Open();
    m_desktop.PathAnswers = {QString::fromStdString(m_output.string()), QString()};
    wizard->FolderPage()->BrowseButton()->click();
    EXPECT_EQ(wizard->FolderPage()->FolderEdit()->text().toStdString(), m_output.string());
    wizard->FolderPage()->BrowseButton()->click();
    EXPECT_EQ(wizard->FolderPage()->FolderEdit()->text().toStdString(), m_output.string());
    ASSERT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::ChooseFolder), 2);
    // The first call the desktop records is the first chooser, so its caption is checked there.
    EXPECT_EQ(m_desktop.Calls[0].Caption, "Please select a folder where undeleted files will be written.");
}

// Three files of 411522 bytes make 1 234 566 written, one byte short of the selection's 1 234 567.
// Row 1 shows the planned total and row 3 the bytes written, both grouped by spaces.
TEST_F(UndeleteWizardTest, RunEndsOnTheResultPageWithItsCounts)
{
    m_selection.FilesToUndelete = 3;
    m_selection.BytesToUndelete = 1234567;
    // The run waits before its last file until the language switch below is done.
    UseJob({.Files = 3, .BytesPerFile = 411522, .HoldBefore = 3});
    auto wizard = Open();
    Next(*wizard, m_output.string());
    ASSERT_EQ(wizard->GetActivePage(), wizard->UndeletePage());
    // While the run is active, Next, Options and Back are all disabled.
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    EXPECT_FALSE(wizard->OptionsButton()->isEnabled());
    EXPECT_FALSE(wizard->BackButton()->isEnabled());
    // HoldBefore = 3 makes the job wait after two files, so row 2 settles on "2" and the page
    // stays put until Release.
    EXPECT_EVENTUALLY_EQ(Row(*wizard, 2), QString("2"));
    EXPECT_EQ(Row(*wizard, 1), "1 234 567");
    EXPECT_EQ(Row(*wizard, 0), "3");
    SaveWindowPicture(*wizard, "undelete-running");
    // A language switch rebuilds the rows; they read 0 until the next refresh.
    wizard->UpdateTexts();
    EXPECT_EQ(Row(*wizard, 1), "0");
    EXPECT_EVENTUALLY_EQ(Row(*wizard, 1), QString("1 234 567"));
    EXPECT_EQ(wizard->GetActivePage(), wizard->UndeletePage());

    // Releasing the held job lets it finish its third file and end the run.
    m_job->Release();
    EXPECT_EVENTUALLY_EQ(wizard->GetActivePage(), static_cast<CWizardPage*>(wizard->ResultPage()));
    EXPECT_EQ(Row(*wizard, 2), "3");
    EXPECT_EQ(Row(*wizard, 3), "1 234 566");
    // After the run the bar stands at 100, Options and Close are enabled again, and Back and Next
    // stay disabled.
    EXPECT_EQ(wizard->UndeletePage()->Bar()->Pos(), 100);
    EXPECT_TRUE(wizard->OptionsButton()->isEnabled());
    EXPECT_TRUE(wizard->CloseButton()->isEnabled());
    EXPECT_FALSE(wizard->BackButton()->isEnabled());
    EXPECT_FALSE(wizard->NextButton()->isEnabled());
    EXPECT_TRUE(
        wizard->ResultPage()->Message()->text().contains("Deleted files were successfully undeleted."));
    EXPECT_TRUE(wizard->ResultPage()->Link()->text().contains("app:WM_OPEN_FOLDER_WITH_RESULTS"));
    EXPECT_EQ(wizard->ResultPage()->Message()->y(), 35);
    SaveWindowPicture(*wizard, "undelete-result");

    // Closing from the result page ends the dialog with kWizardClosed.
    wizard->CloseButton()->click();
    EXPECT_EQ(wizard->result(), CWizardDialog::kWizardClosed);
}

TEST_F(UndeleteWizardTest, FailedFilesAreCountedOnTheResultPage)
{
    m_selection.FilesToUndelete = 4;
    // FailEvery = 2 fails files 2 and 4 of 4. The bar then ends at 50, not 100, and the message
    // counts two failures.
    UseJob({.Files = 4, .BytesPerFile = 10, .FailEvery = 2});
    auto wizard = Open();
    Next(*wizard, m_output.string());
    EXPECT_EVENTUALLY_EQ(wizard->GetActivePage(), static_cast<CWizardPage*>(wizard->ResultPage()));
    EXPECT_EQ(wizard->UndeletePage()->Bar()->Pos(), 50);
    const QString message = wizard->ResultPage()->Message()->text();
    EXPECT_TRUE(message.contains("2 of the selected files could not be undeleted.")) << message.toStdString();
    EXPECT_FALSE(message.contains("successfully"));
    // Without files written with holes there is no list of them.
    EXPECT_FALSE(wizard->ResultPage()->FilesWithHolesList()->isVisible());
    SaveWindowPicture(*wizard, "undelete-result-failures");
}

// Files written with zeros for unreadable sectors are neither written whole nor failed: the page
// counts them apart and lists them.
TEST_F(UndeleteWizardTest, FilesWithUnreadablePartsAreCountedApartAndListed)
{
    m_selection.FilesToUndelete = 6;
    // FailEvery = 3 fails files 3 and 6, and HolesEvery = 2 marks files 2 and 4. File 6 falls
    // under both rules but counts only as failed, since the list holds just file2 and file4. That
    // leaves files 1 and 5 written whole, so each count is 2.
    UseJob({.Files = 6, .BytesPerFile = 10, .FailEvery = 3, .HolesEvery = 2});
    auto wizard = Open();
    Next(*wizard, m_output.string());
    EXPECT_EVENTUALLY_EQ(wizard->GetActivePage(), static_cast<CWizardPage*>(wizard->ResultPage()));
    const QString message = wizard->ResultPage()->Message()->text();
    EXPECT_TRUE(message.contains("2 of the selected files were undeleted whole.")) << message.toStdString();
    EXPECT_TRUE(message.contains(
        "2 of the selected files were undeleted with parts that could not be read from the disk"))
        << message.toStdString();
    EXPECT_TRUE(message.contains("2 of the selected files could not be undeleted.")) << message.toStdString();
    const QListWidget* list = wizard->ResultPage()->FilesWithHolesList();
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "file2.bin  (zeros stand in for unreadable parts)");
    EXPECT_EQ(list->item(1)->text(), "file4.bin  (zeros stand in for unreadable parts)");
    // The list starts below the whole message and stays on the page.
    const CRichTextLabel* label = wizard->ResultPage()->Message();
    // The list must start at or below the message's bottom edge and end within the page's height.
    EXPECT_GE(list->y(), label->y() + label->height());
    EXPECT_LE(list->y() + list->height(), wizard->ResultPage()->height());
    SaveWindowPicture(*wizard, "undelete-result-holes");
}

// The default job creates no results subfolder, so the first click finds none and only shows a
// message.
TEST_F(UndeleteWizardTest, ResultLinkOpensOnlyARealFolder)
{
    auto wizard = Open();
    Next(*wizard, m_output.string());
    EXPECT_EVENTUALLY_EQ(wizard->GetActivePage(), static_cast<CWizardPage*>(wizard->ResultPage()));
    const QString results = QString::fromStdString((m_output / "OVQ_UNDELETED").string());
    // Each click that shows a message uses up one scripted answer, so the answers are refilled
    // before the next such click.
    m_desktop.MessageAnswers = {MessageAnswer::Ok};

    wizard->ResultPage()->OnOpenFolderWithResults();
    ASSERT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_EQ(m_desktop.Calls.back().Text, "The folder with the results cannot be opened: " + results);
    EXPECT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::OpenFolder), 0);

    // A link of that name is not followed.
    fs::create_directory(m_folder.Path() / "elsewhere");
    // A symlink with the results name, pointing at a real folder, still gives the message rather
    // than opening the folder.
    fs::create_directory_symlink(m_folder.Path() / "elsewhere", m_output / "OVQ_UNDELETED");
    m_desktop.MessageAnswers = {MessageAnswer::Ok};
    wizard->ResultPage()->OnOpenFolderWithResults();
    EXPECT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::Message), 2);

    fs::remove(m_output / "OVQ_UNDELETED");
    fs::create_directory(m_output / "OVQ_UNDELETED");
    // Only a real directory is opened, and the desktop gets its full path. No message answer is
    // needed because no message is shown.
    wizard->ResultPage()->OnOpenFolderWithResults();
    ASSERT_EQ(m_desktop.CountOf(CScriptedDesktop::CallKind::OpenFolder), 1);
    EXPECT_EQ(m_desktop.Calls.back().Text, results);
}

// HoldBefore = 1 keeps the run on the undelete page while Help is pressed. Release then lets it
// reach the result page for the third press. The topics must come in page order.
TEST_F(UndeleteWizardTest, HelpNamesTheActivePagesTopic)
{
    UseJob({.Files = 1, .HoldBefore = 1});
    auto wizard = Open();
    wizard->HelpButton()->click();
    Next(*wizard, m_output.string());
    wizard->HelpButton()->click();
    m_job->Release();
    EXPECT_EVENTUALLY_EQ(wizard->GetActivePage(), static_cast<CWizardPage*>(wizard->ResultPage()));
    wizard->HelpButton()->click();
    std::vector<QString> topics;
    for (const auto& call : m_desktop.Calls)
        if (call.Kind == CScriptedDesktop::CallKind::HelpTopic)
            topics.push_back(call.Text);
    EXPECT_EQ(topics,
              (std::vector<QString>{"dfuw_folder_selection.html", "dfuw_undelete.html", "about.html"}));
}

// The debug log of a test, in a file of its own.
class CDebugLog
{
public:
    // Opens the shared theLog on its own file for the object's lifetime. The destructor closes it
    // again.
    explicit CDebugLog(const fs::path& path) : m_path(path)
    {
        theLog.Open(path.wstring(), AppendDebug, L"Ondrevo", L"1", L"0", L"", L"", L"", L"");
    }
    ~CDebugLog() { theLog.Close(); }
    // Reads the whole file again on each call, so lines written since the last call are included.
    std::string Text() const
    {
        std::ifstream in(m_path);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    fs::path m_path;
};

TEST_F(UndeleteWizardTest, CloseWhileRunningStopsTheWorker)
{
    // The log is opened before the wizard exists, so the wizard's start line is captured. Reading
    // the log after wizard.reset() also captures its stop line.
    CDebugLog log(m_folder.Path() / "stop.log");
    m_selection.FilesToUndelete = 1000;
    // HoldBefore = 4 parks the job after three files, so a stop at that point leaves FilesDone at
    // 3.
    UseJob({.Files = 1000, .HoldBefore = 4});
    auto wizard = Open();
    Next(*wizard, m_output.string());
    // m_job is null until the run starts, so it is checked before Holding.
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return m_job && m_job->Holding; }));
    // Close stops the worker before returning: Ended, Stopped and the "stopped" log line are all
    // in place right after the click, and no "terminated" line is written.
    wizard->CloseButton()->click();
    EXPECT_EQ(wizard->result(), CWizardDialog::kWizardClosed);
    EXPECT_TRUE(m_job->Ended);
    EXPECT_EQ(m_job->Progress().Stopped.load(), 1);
    EXPECT_EQ(m_job->Progress().FilesDone.load(), 3u) << "the run stopped at the file it was on";
    EXPECT_TRUE(wizard->UndeletePage()->IsFinished());
    const std::string text = log.Text();
    EXPECT_NE(text.find("Undeleting thread stopped"), std::string::npos);
    EXPECT_EQ(text.find("Undeleting thread terminated"), std::string::npos);
    EXPECT_NE(text.find("Deleted Files Undelete Wizard started"), std::string::npos);
    wizard.reset();
    EXPECT_NE(log.Text().find("Deleted Files Undelete Wizard stopped"), std::string::npos);
}

TEST_F(UndeleteWizardTest, AWorkerThatDoesNotStopIsLeftBehind)
{
    CDebugLog log(m_folder.Path() / "abandon.log");
    // The run is stuck in its first file, deaf to the flag, until the test lets it go.
    UseJob({.Files = 100, .HoldBefore = 1, .IgnoreCancel = true});
    auto wizard = Open();
    Next(*wizard, m_output.string());
    ASSERT_TRUE(ondrevo::test::Eventually([&] { return m_job && m_job->Holding; }));
    // A second owner keeps the job alive after the wizard is gone, and after the next run's
    // MakeJob overwrites m_job.
    const std::shared_ptr<CFakeUndeleteJob> stuck = m_job;
    // The protocol gives up after its quiet limit and the wizard closes with the worker still stuck.
    wizard->reject();
    EXPECT_FALSE(stuck->Ended);
    wizard.reset();
    EXPECT_NE(log.Text().find("Undeleting thread terminated"), std::string::npos);

    // It ends at its next test of the flag, and a new wizard runs as usual.
    stuck->Release();
    // Once released, the job sees the flag at its next check and ends as stopped.
    EXPECT_TRUE(ondrevo::test::Eventually([&] { return stuck->Ended.load(); }));
    EXPECT_EQ(stuck->Progress().Stopped.load(), 1);
    // A new wizard with a fresh job runs normally, even though the earlier worker was left behind.
    UseJob({});
    auto next = Open();
    Next(*next, m_output.string());
    EXPECT_EVENTUALLY_EQ(next->GetActivePage(), static_cast<CWizardPage*>(next->ResultPage()));
}

} // namespace
