// A preview read that lasts, in the main window with the results of a real search: after a short
// delay a window-modal dialog shows its rising percentage and stops it (Stop or Esc), giving the
// window back at once with nothing previewed; a short read never shows the dialog; closing the
// window during a slow read ends cleanly.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <unistd.h>

#include "../MainWindowParts.h"
#include "../results/EngineSearch.h"
#include "foundation/RegistrySettings.h"
#include "support/FixtureImages.h"
#include "support/TestPaths.h"
#include "support/ThreadEndLatch.h"
#include "support/ui/Eventually.h"
#include "support/ui/WindowPicture.h"
#include "ui/ScriptedDesktop.h"
#include "ui/kits/CustomProgressCtrl.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/MainDlg.h"
#include "ui/main/models/ResultListModel.h"
#include "ui/main/preview/FileDataPreview.h"
#include "ui/main/preview/PreviewCustomPage.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"
#include "ui/main/preview/reading/FileDataProgressDlg.h"
#include "ui/main/results/ResultListView.h"
#include "ui/main/results/ResultTreePage.h"

namespace fs = std::filesystem;

namespace {

// Reads that move their progress a step every few milliseconds (a slow disk) and end when
// released or cancelled; a released read gives the file's size in bytes.
struct PacedReads
{
    std::atomic<bool> released{false};
    std::atomic<int> running{0};
    std::atomic<int> cancelled{0};
    ondrevo::test::ThreadEndLatch readersEnded;

    FileDataResult Read(const FileDataRequest& request, const std::atomic<int32_t>& cancel,
                        FileDataProgress* progress)
    {
        readersEnded.Arm();
        ++running;
        progress->Total = request.Size;
        while (!released && cancel == 0) {
            progress->Done = std::min<uint64_t>(progress->Done + std::max<uint64_t>(request.Size / 200, 1),
                                                request.Size - 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the disk's pace
        }
        if (cancel != 0)
            ++cancelled;

        progress->Done = request.Size;
        --running;
        return {0, PreviewData::Of(std::vector<uint8_t>(request.Size, 'x'))};
    }
};

class SlowPreviewTest : public ::testing::Test
{
protected:
    SlowPreviewTest()
        : m_dir(ondrevo::test::BuildScratchDir() / ("slow-preview-" + std::to_string(::getpid()))),
          m_settings((fs::create_directories(m_dir), m_dir / "settings.xml"))
    {
        m_settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
    }
    ~SlowPreviewTest() override
    {
        m_window.reset();
        fs::remove_all(m_dir);
    }

    // The main window reading through the paced reads, its list showing the deleted files of a
    // Fast Search of a FAT16 volume; false without the fixture image.
    bool OpenWindow()
    {
        const fs::path image = ondrevo::test::FixtureImage("fat16");
        if (image.empty())
            return false;
        WizardLaunchers launchers;
        launchers.RunSearchWizard = [](QWidget*) {};
        launchers.RunUndeleteWizard = [](QWidget*) {};
        m_window = std::make_unique<CMainDlg>(launchers, m_runs, m_settings);
        m_window->InstallPreview(
            *m_window->Results(),
            [this](const FileDataRequest& request, const std::atomic<int32_t>& cancel,
                   FileDataProgress* progress) { return m_reads.Read(request, cancel, progress); });
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));

        SearchSelection selection;
        selection.SelectedLogicalDisks.push_back(preview_fixtures::VolumeImage(image, FileSystemKind::FAT16));
        CSearchEngine engine(selection, m_runs, theScannedSourceList, m_settings);
        SearchIntoResults(engine, *m_window->Results());

        // The folder of the most files, as a click on it shows it.
        CMainResults& results = *m_window->Results();
        ResultTreeEntry* folder = MostFiles(results.FoldersTree().Top());
        results.Sheet()->setCurrentWidget(results.FoldersPage());
        results.FoldersPage()->TreeView()->setCurrentIndex(results.FoldersPage()->Model()->IndexOf(folder));
        // The first file is shown before the test selects its own.
        QSignalSpy shown(PreviewOf(*m_window).Reader(), &CFileDataPreview::PreviewShown);
        m_reads.released = true;
        results.RefillListFromTree(TreeRole::Folders, folder);
        EXPECT_GE(Rows(), 3);
        SelectRow(0);
        EXPECT_TRUE(ondrevo::test::Eventually([&] {
            return !shown.isEmpty() && !PreviewOf(*m_window).Reader()->IsLoading() && m_reads.running == 0;
        }));
        m_reads.released = false;
        m_reads.cancelled = 0;
        return true;
    }

    static size_t FilesOf(const ResultTreeEntry* entry)
    {
        return entry->Node ? entry->Node->Files.size() : 0;
    }
    static ResultTreeEntry* MostFiles(ResultTreeEntry* entry)
    {
        ResultTreeEntry* most = entry;
        for (const auto& child : entry->Children)
            if (ResultTreeEntry* candidate = MostFiles(child.get()); FilesOf(candidate) > FilesOf(most))
                most = candidate;
        return most;
    }

    int Rows() const { return m_window->Results()->ListModel()->rowCount(); }
    const FoundItem* Item(int row) const { return m_window->Results()->ListModel()->ItemAt(row); }
    void SelectRow(int row)
    {
        CResultListView* list = m_window->Results()->List();
        list->setCurrentIndex(m_window->Results()->ListModel()->index(row, 0));
    }
    int32_t HexLength() const { return PreviewOf(*m_window).Sheet()->HexPage()->Data().Length; }
    QString Status() const { return StatusPaneOf(*m_window, 0)->text(); }

    // Selects the row and waits for its read's dialog; null when none came.
    CFileDataProgressDlg* SelectSlowly(int row)
    {
        SelectRow(row);
        EXPECT_TRUE(ondrevo::test::Eventually([&] { return PreviewOf(*m_window).Reader()->IsLoading(); }));
        EXPECT_FALSE(m_window->isEnabled()) << "a read takes the window's input at once";
        EXPECT_TRUE(
            ondrevo::test::Eventually([&] { return PreviewOf(*m_window).LoadingDialog() != nullptr; }));
        return PreviewOf(*m_window).LoadingDialog();
    }

    // The dialog where it stands over the main window, as a picture to look at.
    void SaveOverWindow(QWidget& dialog, const QString& name)
    {
        QPixmap picture = m_window->grab();
        {
            QPainter painter(&picture);
            painter.drawPixmap(dialog.mapToGlobal(QPoint(0, 0)) - m_window->mapToGlobal(QPoint(0, 0)),
                               dialog.grab());
        }
        QLabel shown;
        shown.setPixmap(picture);
        shown.resize(picture.size());
        EXPECT_FALSE(SaveWindowPicture(shown, name).empty());
    }

    fs::path m_dir;
    CRegistrySettings m_settings;
    ResultSetList m_runs;
    PacedReads m_reads;
    std::unique_ptr<CMainDlg> m_window;
};

TEST_F(SlowPreviewTest, AListEmptiedDuringAReadKeepsNothingOfItsFile)
{
    if (!OpenWindow())
        GTEST_SKIP() << "fixture image missing";
    CMainResults& results = *m_window->Results();
    ResultTreeEntry* runRoot = results.FoldersTree().Top()->Children[0].get();
    struct Case
    {
        const char* what;
        std::function<void()> empty;
    };
    const Case cases[] = {
        {"the Filter page", [&] { results.Sheet()->setCurrentWidget(FilterPageOf(*m_window)); }},
        {"a run's root without files",
         [&] {
             results.FoldersPage()->TreeView()->setCurrentIndex(
                 results.FoldersPage()->Model()->IndexOf(runRoot));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the folder of the most files, its first file shown.
        m_reads.released = true;
        results.Sheet()->setCurrentWidget(results.FoldersPage());
        ResultTreeEntry* folder = MostFiles(results.FoldersTree().Top());
        results.FoldersPage()->TreeView()->setCurrentIndex(results.FoldersPage()->Model()->IndexOf(folder));
        ASSERT_GE(Rows(), 2);
        ASSERT_TRUE(ondrevo::test::Eventually(
            [&] { return !PreviewOf(*m_window).Reader()->IsLoading() && m_reads.running == 0; }));
        m_reads.released = false;
        m_reads.cancelled = 0;
        SelectRow(1);
        ASSERT_TRUE(ondrevo::test::Eventually([&] { return m_reads.running == 1; }));
        // The program empties the list while the read runs (the window takes no input meanwhile):
        // the read is stopped and the window given back.
        c.empty();
        ASSERT_EQ(Rows(), 0);
        ASSERT_FALSE(PreviewOf(*m_window).Reader()->IsLoading());
        EXPECT_TRUE(m_window->isEnabled());
        ASSERT_TRUE(ondrevo::test::Eventually([&] { return m_reads.running == 0; }));
        // Stopped at least once: a busy machine may see the stop asked again before the read ends.
        EXPECT_GE(m_reads.cancelled.exchange(0), 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(HexLength(), PreviewData::kNothingSelected);
        EXPECT_EQ(PreviewOf(*m_window).Sheet()->CustomPage()->Window(), nullptr);
    }
}

TEST_F(SlowPreviewTest, TheDialogShowsTheReadRisingAndStopsIt)
{
    if (!OpenWindow())
        GTEST_SKIP() << "fixture image missing";
    QSignalSpy shown(PreviewOf(*m_window).Reader(), &CFileDataPreview::PreviewShown);
    const struct
    {
        const char* how;
        int row;
        std::function<void(CFileDataProgressDlg&)> stop;
    } ways[] = {
        {"Stop", 1,
         [](CFileDataProgressDlg& dialog) { QTest::mouseClick(dialog.StopButton(), Qt::LeftButton); }},
        {"Esc", 2, [](CFileDataProgressDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        CFileDataProgressDlg* dialog = SelectSlowly(way.row);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(QApplication::activeModalWidget(), dialog);
        EXPECT_TRUE(dialog->StopButton()->isEnabled())
            << "the dialog's Stop works while the window takes no input";
        EXPECT_FALSE(IsWaitCursorOn()) << "the arrow, for Stop";
        EXPECT_TRUE(Status().startsWith(QStringLiteral("Loading file data")));
        EXPECT_EQ(dialog->NameLabel()->text(), QString::fromStdWString(Item(way.row)->Name));

        // The window itself takes no key while the dialog is up.
        m_window->Results()->List()->setFocus();
        const int current = m_window->Results()->List()->currentIndex().row();
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Down);
        EXPECT_EQ(m_window->Results()->List()->currentIndex().row(), current);

        const int first = dialog->Bar()->Pos();
        EXPECT_TRUE(ondrevo::test::Eventually([&] { return dialog->Bar()->Pos() > first; }))
            << "the percentage rises";
        EXPECT_LT(dialog->Bar()->Pos(), 100);
        if (way.row == 1)
            SaveOverWindow(*dialog, QStringLiteral("preview-progress-dialog"));

        way.stop(*dialog);
        // At once: the window is back, nothing is previewed, the dialog is gone.
        EXPECT_TRUE(m_window->isEnabled());
        EXPECT_FALSE(PreviewOf(*m_window).Reader()->IsLoading());
        EXPECT_EQ(PreviewOf(*m_window).LoadingDialog(), nullptr);
        EXPECT_EQ(HexLength(), PreviewData::kNothingSelected);
        EXPECT_EQ(Status(), QStringLiteral("Ready"));
        EXPECT_FALSE(IsWaitCursorOn());
        EXPECT_TRUE(m_reads.readersEnded.Wait()) << "the read was cancelled";
        QCoreApplication::processEvents(); // what the cancelled read queued, if anything
        EXPECT_EQ(shown.count(), 0);
        EXPECT_EQ(HexLength(), PreviewData::kNothingSelected);
    }
    EXPECT_EQ(m_reads.cancelled, 2);

    // A later selection previews as usual.
    m_reads.released = true;
    SelectRow(0);
    ASSERT_TRUE(shown.wait(ondrevo::test::kHungTestMilliseconds));
    EXPECT_EQ(HexLength(), static_cast<int32_t>(Item(0)->Size));
    EXPECT_TRUE(m_window->isEnabled());
}

TEST_F(SlowPreviewTest, AShortReadNeverShowsTheDialog)
{
    if (!OpenWindow())
        GTEST_SKIP() << "fixture image missing";
    QSignalSpy slow(PreviewOf(*m_window).Reader(), &CFileDataPreview::SlowLoading);
    // The reads end at once; only a machine too busy to end one within the slow delay shows the
    // dialog meanwhile (and that dialog goes with the read), so reads are made until one is short.
    constexpr int kTries = 20;
    bool shortRead = false;
    for (int attempt = 0; attempt < kTries && !shortRead; ++attempt) {
        const int row = 1 + attempt % 2;
        QSignalSpy shown(PreviewOf(*m_window).Reader(), &CFileDataPreview::PreviewShown);
        const qsizetype slowBefore = slow.count();
        QElapsedTimer read;
        read.start();
        SelectRow(row);
        EXPECT_TRUE(PreviewOf(*m_window).Reader()->IsLoading());
        EXPECT_FALSE(m_window->isEnabled());
        m_reads.released = true;
        ASSERT_TRUE(shown.wait(ondrevo::test::kHungTestMilliseconds));
        m_reads.released = false;
        shortRead = read.elapsed() < CPreviewLoadingState::kSlowDelay.count();
        EXPECT_EQ(HexLength(), static_cast<int32_t>(Item(row)->Size));
        if (shortRead) {
            EXPECT_EQ(slow.count(), slowBefore);
        }
    }
    const qsizetype slowDuringTheReads = slow.count();
    // A negative check: a progress poll left running would show the dialog in this time.
    QTest::qWait(int(CPreviewLoadingState::kSlowDelay.count()) + 200);
    EXPECT_EQ(slow.count(), slowDuringTheReads);
    EXPECT_EQ(PreviewOf(*m_window).LoadingDialog(), nullptr);
    EXPECT_TRUE(m_window->isEnabled());
    if (!shortRead)
        GTEST_SKIP() << "none of " << kTries << " reads ended within the slow delay on this busy machine";
}

TEST_F(SlowPreviewTest, ClosingTheWindowDuringASlowReadEndsCleanly)
{
    if (!OpenWindow())
        GTEST_SKIP() << "fixture image missing";
    ASSERT_NE(SelectSlowly(1), nullptr);
    QPointer<CFileDataProgressDlg> dialog = PreviewOf(*m_window).LoadingDialog();
    CScriptedDesktop desktop;
    desktop.MessageAnswers = {MessageAnswer::Yes}; // the results will be lost
    EXPECT_TRUE(m_window->close());
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_EQ(m_reads.running, 0) << "the tear-down waited for the cancelled read";
    m_window.reset();
    EXPECT_TRUE(ondrevo::test::Eventually([&] { return dialog.isNull(); }));
}

} // namespace
