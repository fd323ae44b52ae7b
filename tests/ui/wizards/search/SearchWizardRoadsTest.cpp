// The search wizard's roads from the search page on, with a scripted search: its own end, Back,
// Close, Esc and the close box, the three ways a worker answers a stop, and each run handed to
// the main window exactly once.
#include "../support/WizardTestSupport.h"
#include "platform/DeviceFile.h"
#include "support/ui/Eventually.h"
#include "support/ui/ScriptedDesktop.h"
#include "support/ui/WindowPicture.h"
#include "ui/wizards/search/SearchPage.h"
#include "ui/wizards/search/SearchResultsPage.h"
#include "ui/wizards/search/SearchWizardDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using Progress = SearchProgressCallback;
using AddItem = AddItemCallback;

void AddNamedItems(CScriptedRunner& runner, AddItem& addItem,
                   std::vector<std::pair<std::wstring, std::wstring>> items)
{
    for (auto& [name, extension] : items) {
        FoundItem item;
        item.Name = name;
        item.Extension = extension;
        addItem(runner.CurrentResultSet().get(), &item);
    }
}

// Finds three files and ends by itself.
void EndsByItself(CScriptedRunner& runner, Progress& progress, AddItem& addItem)
{
    runner.BeginSet(addItem);
    runner.Announce(progress, SearchStage::FatDiskScan);
    AddNamedItems(runner, addItem, {{L"", L""}, {L"kept.txt", L"txt"}, {L"", L"jpg"}});
}

// Tests its flag after every step of a long search.
void LoopsOnTheFlag(CScriptedRunner& runner, Progress& progress, AddItem& addItem)
{
    runner.BeginSet(addItem);
    runner.Announce(progress, SearchStage::FatDiskScan);
    AddNamedItems(runner, addItem, {{L"early.doc", L"doc"}});
    while (!runner.Progress().IsCancelled()) {
        runner.Progress().Percent = 10.0;
        progress(&runner.Progress());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Spends its time in calls the interface thread must answer.
void BlocksInSentCalls(CScriptedRunner& runner, Progress& progress, AddItem& addItem)
{
    runner.BeginSet(addItem);
    while (!runner.Progress().IsCancelled()) {
        runner.Announce(progress, SearchStage::RawScan);
    }
}

// Begins its result set only once the stop was asked (a search slow to start), then finds a file.
void BeginsAfterTheStop(CScriptedRunner& runner, Progress&, AddItem& addItem)
{
    while (!runner.Progress().IsCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runner.BeginSet(addItem);
    AddNamedItems(runner, addItem, {{L"kept.txt", L"txt"}});
}

// Collects Qt's warnings about layouts for its lifetime.
class CQtWarnings
{
public:
    CQtWarnings() : m_previous(qInstallMessageHandler(Collect)) { s_current = this; }
    ~CQtWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    CQtWarnings(const CQtWarnings&) = delete;
    CQtWarnings& operator=(const CQtWarnings&) = delete;

    QStringList Texts;

private:
    static void Collect(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (s_current != nullptr && type != QtDebugMsg && type != QtInfoMsg && text.contains("QLayout")) {
            s_current->Texts.push_back(text);
        }
    }
    static inline CQtWarnings* s_current = nullptr;
    QtMessageHandler m_previous;
};

// Let go by the test once the wizard has left the run that ignores its flag.
std::atomic<bool> ignorerReleased{false};

// Neither tests the flag nor calls the interface until the test lets it go (a read that hangs).
void IgnoresTheFlag(CScriptedRunner& runner, Progress&, AddItem& addItem)
{
    runner.BeginSet(addItem);
    for (int waited = 0; !ignorerReleased && waited < 30000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class SearchWizardRoads : public testing::Test
{
protected:
    void SetUp() override
    {
        LoadEnglishOnce();
        // The pages before the search list the disks of this map.
        setenv("ONDREVO_DRIVE_MAP", "", 1);
    }
    void TearDown() override
    {
        // An abandoned scripted search ends on its own; the runner must outlive it.
        if (runner) {
            EXPECT_TRUE(WaitUntil([&] { return runner->Runs == 0 || runner->Ended.load(); }));
        }
        unsetenv("ONDREVO_DRIVE_MAP");
    }

    CSearchWizardDlg& Start(CScriptedRunner::Script script, SearchMethod method = SearchMethod::Fast)
    {
        runner = std::make_unique<CScriptedRunner>(std::move(script));
        selection.CurrentSearchMethod = method;
        wizard = std::make_unique<CSearchWizardDlg>(nullptr, sink, *runner, selection);
        wizard->show();
        wizard->SetActivePageByIndex(CSearchWizardDlg::SearchPage);
        return *wizard;
    }
    int ActiveIndex() const { return wizard->GetPageIndex(wizard->GetActivePage()); }
    bool Closed() const { return !wizard->isVisible(); }

    CScriptedDesktop desktop;
    CFakeResultsSink sink;
    SearchSelection selection;
    std::unique_ptr<CScriptedRunner> runner;
    std::unique_ptr<CSearchWizardDlg> wizard;
};

TEST_F(SearchWizardRoads, ASearchThatEndsHandsItsRunOverOnceAndCloses)
{
    CDebugLog log;
    Start(EndsByItself);
    ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(sink.Ended, sink.Begun);
    EXPECT_EQ(sink.FoundCount, 3);
    ASSERT_EQ(sink.Ended->Count(), 3u);
    EXPECT_EQ(sink.Ended->At(1).Name, L"kept.txt");
    EXPECT_NE(log.Text().find("Deleted Files Search Wizard stopped"), std::string::npos);
}

TEST_F(SearchWizardRoads, TheThreeStopPathsEndInTheirStateAndLogLine)
{
    struct Case
    {
        const char* what;
        CScriptedRunner::Script script;
        const char* logLine; // stopped at its flag, or abandoned after the quiet limit
    };
    const Case cases[] = {
        {"loops on the flag", LoopsOnTheFlag, "Scanning thread stopped"},
        {"blocks in sent calls", BlocksInSentCalls, "Scanning thread stopped"},
        {"ignores the flag", IgnoresTheFlag, "Scanning thread terminated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDebugLog log;
        sink = CFakeResultsSink();
        ignorerReleased = false;
        Start(c.script);
        ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));
        // Back returns while the run that ignores its flag is still held.
        wizard->OnBack();
        ignorerReleased = true;
        EXPECT_EQ(ActiveIndex(), CSearchWizardDlg::FoldersPage);
        EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "cancelled"}));
        EXPECT_NE(log.Text().find(c.logLine), std::string::npos) << log.Text();
        // Back again leads to the same page state, and the search page can run a new search.
        EXPECT_TRUE(wizard->BackButton()->isEnabled());
        EXPECT_TRUE(WaitUntil([&] { return runner->Ended.load(); }));
        wizard.reset();
    }
}

TEST_F(SearchWizardRoads, BackAfterACompleteSearchReturnsToTheDiskPage)
{
    Start(LoopsOnTheFlag, SearchMethod::Complete);
    ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));
    wizard->OnBack();
    EXPECT_EQ(ActiveIndex(), CSearchWizardDlg::DiskPage);
}

TEST_F(SearchWizardRoads, CloseAsksAndYesStopsAndHandsOverWhatWasFound)
{
    CDebugLog log;
    Start(LoopsOnTheFlag);
    ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));
    desktop.MessageAnswers = {MessageAnswer::No};
    wizard->OnCloseButton();
    ASSERT_EQ(desktop.Calls.size(), 1u);
    EXPECT_EQ(desktop.Calls[0].Caption, "Warning");
    EXPECT_EQ(desktop.Calls[0].Buttons, MessageButtons::YesNo);
    EXPECT_EQ(ActiveIndex(), CSearchWizardDlg::SearchPage);
    EXPECT_FALSE(wizard->RunningSearchPage()->IsFinished());

    desktop.MessageAnswers = {MessageAnswer::Yes};
    wizard->OnCloseButton();
    ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(sink.FoundCount, 1);
    EXPECT_NE(log.Text().find("Scanning thread stopped"), std::string::npos);
}

TEST_F(SearchWizardRoads, EscAndTheCloseBoxDuringASearchTakeTheCloseRoad)
{
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Esc");
        sink = CFakeResultsSink();
        Start(BlocksInSentCalls);
        ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));
        closeBox ? static_cast<void>(wizard->close()) : wizard->reject();
        ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
        EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "end"}));
        EXPECT_TRUE(desktop.Calls.empty());
        EXPECT_TRUE(WaitUntil([&] { return runner->Ended.load(); }));
        wizard.reset();
    }
}

TEST_F(SearchWizardRoads, TheResultsPageWaitsForTheMainWindowAndIgnoresCancels)
{
    sink.ReadyAfterPolls = 6;
    Start(EndsByItself);
    ASSERT_TRUE(WaitUntil([&] { return ActiveIndex() == CSearchWizardDlg::ResultsPage; }));
    for (QPushButton* button :
         {wizard->BackButton(), wizard->NextButton(), wizard->OptionsButton(), wizard->CloseButton()}) {
        EXPECT_FALSE(button->isEnabled());
    }
    wizard->reject();
    wizard->close();
    EXPECT_TRUE(wizard->isVisible());
    // The dots move 1 to 5 and back to none every 300 ms.
    const int dotsBefore = wizard->SearchResultsPage()->Dots();
    EXPECT_TRUE(WaitUntil([&] { return wizard->SearchResultsPage()->Dots() != dotsBefore || Closed(); }));
    ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
    EXPECT_EQ(sink.CountOf("end"), 1);
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
}

TEST_F(SearchWizardRoads, ASearchEndingUnderTheCloseQuestionClosesItAndIsHandedOverOnce)
{
    std::atomic<bool> release{false};
    Start([&](CScriptedRunner& r, Progress&, AddItem& addItem) {
        r.BeginSet(addItem);
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));
    CQtWarnings warnings;
    // The question stays open as a real one does; the search ends under it.
    desktop.HoldMessagesOpen = true;
    desktop.WhileMessageShown = [&](const CScriptedDesktop::Call&) { release = true; };
    // A question the program leaves open after the wizard has gone is answered Yes, as a user would.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (Closed() && desktop.IsMessageOpen()) {
            desktop.AnswerOpenMessage(MessageAnswer::Yes);
        }
    });
    user.start(5);
    wizard->OnCloseButton();
    ASSERT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 1);
    EXPECT_TRUE(desktop.Calls[0].ClosedByProgram) << "the question outlived the search it was about";
    ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_TRUE(warnings.Texts.isEmpty()) << warnings.Texts.join('\n').toStdString();
}

TEST_F(SearchWizardRoads, CloseAfterBackAsksNothingAndEndsTheWizard)
{
    // Complete Search: a disk chosen, Next, Back while it scans, then Close on the disk page.
    Start(LoopsOnTheFlag, SearchMethod::Complete);
    ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));
    wizard->OnBack();
    ASSERT_EQ(ActiveIndex(), CSearchWizardDlg::DiskPage);
    wizard->OnCloseButton();
    EXPECT_EQ(desktop.CountOf(CScriptedDesktop::CallKind::Message), 0);
    ASSERT_TRUE(Closed());
    EXPECT_EQ(wizard->result(), CWizardDialog::kWizardClosed);
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "cancelled"}));
}

TEST_F(SearchWizardRoads, AStopBeforeTheWorkerRunsIsNotLost)
{
    // The run never reaches a flag test before it is stopped; it must still see the flag.
    Start([](CScriptedRunner& r, Progress&, AddItem&) {
        while (!r.Progress().IsCancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    CDebugLog log;
    wizard->OnBack();
    // Stopped at its flag, not abandoned after the quiet limit.
    EXPECT_NE(log.Text().find("Scanning thread stopped"), std::string::npos) << log.Text();
    EXPECT_TRUE(WaitUntil([&] { return runner->Ended.load(); }));
    // No run began in the main window, so nothing there is dropped.
    EXPECT_TRUE(sink.Calls.empty());
}

// Close while a whole disk is read, or once its reading has ended and what it read is analysed: the
// search takes the stop, analyses what it read to its end (quiet for longer than the stop's limit, as
// a large volume's analysis is) and the page shows that; the run is not abandoned, so what the
// analysis finds is handed over. Close stays enabled, and a second Close ends the analysis without a
// further question.
TEST_F(SearchWizardRoads,
       CloseWhileAWholeDiskIsReadOrAnalysedShowsTheAnalysisOfWhatWasReadAndASecondCloseEndsIt)
{
    for (const bool duringAnalysis : {false, true}) {
        for (const bool secondClose : {false, true}) {
            SCOPED_TRACE(std::string(duringAnalysis ? "closed during the analysis" : "closed while reading") +
                         (secondClose ? ", closed again" : ", analysed to its end"));
            CDebugLog log;
            sink = CFakeResultsSink();
            desktop.Calls.clear();
            std::atomic<bool> analysing{false};
            Start(
                [&analysing, duringAnalysis, secondClose](CScriptedRunner& r, Progress& progress,
                                                          AddItem& addItem) {
                    r.BeginSet(addItem);
                    r.Progress().TargetKind = DiskSourceKind::PhysicalDiskImage;
                    r.Announce(progress, SearchStage::RawScan);
                    AddNamedItems(r, addItem, {{L"", L"jpg"}});
                    if (!duringAnalysis) {
                        while (!r.Progress().IsCancelled()) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(2));
                        }
                        if (!r.Progress().TakeStop()) {
                            return;
                        }
                    }
                    r.Progress().TakeFirstStopAsAsked();
                    r.Progress().Total = 2;
                    r.Announce(progress, SearchStage::AnalyzeFoundData2);
                    analysing = true;
                    while (!r.Progress().IsAnalysingAfterStop() && !r.Progress().IsCancelled()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    for (int waited = 0; !r.Progress().IsCancelled() && waited < (secondClose ? 30000 : 3000);
                         ++waited) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    if (!r.Progress().IsCancelled()) {
                        r.Progress().Position = 1;
                        AddNamedItems(r, addItem, {{L"analysed.txt", L"txt"}});
                    }
                    r.Progress().GiveBackStop();
                },
                SearchMethod::Complete);
            ASSERT_TRUE(
                WaitUntil([&] { return sink.CountOf("begin") == 1 && (!duringAnalysis || analysing); }));
            CSWSearchPage* page = wizard->RunningSearchPage();
            // Close waits inside for the run to end; the page is watched meanwhile.
            QString analysisStep;
            int analysisRows = 0;
            bool closeEnabled = false;
            // The stop is felt at once: the page says it was taken and how to end the analysis now.
            QString notice;
            QTimer watch;
            watch.setInterval(5);
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (notice.isEmpty() && page->IsStopping() && page->StopNotice()->isVisible()) {
                    notice = page->StopNotice()->text();
                    SaveWindowPicture(*wizard, "search-stop-taken-while-analysing");
                }
                if (!analysisStep.isEmpty() || !page->IsStopping() || notice.isEmpty() ||
                    !page->StepLabel()->text().contains("Analyzing")) {
                    return;
                }
                analysisStep = page->StepLabel()->text();
                analysisRows = page->StageList()->topLevelItemCount();
                closeEnabled = wizard->CloseButton()->isEnabled();
                if (secondClose) {
                    wizard->OnCloseButton();
                }
            });
            watch.start();
            desktop.MessageAnswers = {MessageAnswer::Yes};
            wizard->OnCloseButton();
            watch.stop();
            ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
            EXPECT_EQ(notice,
                      "The search was stopped. What it has read is now being analyzed to its end, so that "
                      "the files found in it can be shown; this may take a while. Press Close again to "
                      "end it now.");
            EXPECT_EQ(analysisStep, "[2] Analyzing found data");
            EXPECT_EQ(analysisRows, 4);
            EXPECT_TRUE(closeEnabled);
            EXPECT_EQ(desktop.Calls.size(), 1u);
            EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "end"}));
            ASSERT_NE(sink.Ended, nullptr);
            EXPECT_EQ(sink.Ended->Count(), secondClose ? 1u : 2u);
            EXPECT_NE(log.Text().find("Scanning thread stopped"), std::string::npos) << log.Text();
            EXPECT_TRUE(WaitUntil([&] { return runner->Ended.load(); }));
            wizard.reset();
        }
    }
}

// Each read a failing disk answers late, as a dying disk's own retries make it.
uint64_t ReadAnsweredLate(int, uint64_t, uint64_t count)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return count;
}

// A search stopped while it reads a failing disk goes on reading for a while before it reaches its
// next flag test, and calls nothing meanwhile: it is at work, not hung, so it is not left, and what
// it found before the stop (shown only once its reading ends, as a whole disk's finds are) reaches the
// main window.
TEST_F(SearchWizardRoads, ASearchInsideSlowReadsAfterAStopIsNotLeftAndWhatItFoundIsShown)
{
    const auto file = PrivateScratchFolder("slow-reads") / "disk.img";
    std::ofstream(file) << std::string(4096, 'x');
    const ondrevo::platform::CUniqueFd disk = ondrevo::platform::OpenSourceReadOnly(file);
    ASSERT_TRUE(disk.IsValid());
    CDebugLog log;
    Start(
        [&disk](CScriptedRunner& r, Progress& progress, AddItem& addItem) {
            r.BeginSet(addItem);
            r.Progress().TargetKind = DiskSourceKind::PhysicalDiskImage;
            r.Announce(progress, SearchStage::RawScan);
            while (!r.Progress().IsCancelled()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Eight reads of 0.4 s each: more than twice the stop's quiet limit in all.
            uint8_t sector[512];
            for (int i = 0; i < 8; ++i) {
                ondrevo::platform::ReadAt(disk.Get(), 0, sector, sizeof sector);
            }
            AddNamedItems(r, addItem, {{L"", L"jpg"}});
        },
        SearchMethod::Complete);
    ASSERT_TRUE(WaitUntil([&] { return sink.CountOf("begin") == 1; }));
    ondrevo::platform::SetReadFilter(&ReadAnsweredLate);
    desktop.MessageAnswers = {MessageAnswer::Yes};
    wizard->OnCloseButton();
    ondrevo::platform::SetReadFilter(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
    EXPECT_NE(log.Text().find("Scanning thread stopped"), std::string::npos) << log.Text();
    ASSERT_NE(sink.Ended, nullptr);
    EXPECT_EQ(sink.Ended->Count(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return runner->Ended.load(); }));
}

TEST_F(SearchWizardRoads, StagesShowTheirRowsAndBars)
{
    std::atomic<bool> release{false};
    Start([&](CScriptedRunner& r, Progress& progress, AddItem& addItem) {
        r.BeginSet(addItem);
        r.Progress().TargetIndex = 1;
        r.Progress().TargetCount = 2;
        r.Progress().StepBarFlag = 1;
        r.Progress().Mode = SearchMode::Disks;
        r.Progress().DriveLetter = 'D';
        r.Announce(progress, SearchStage::FatDiskScan);
        r.Progress().Percent = 50.0;
        r.Progress().FilesFound = 1234;
        progress(&r.Progress());
        while (!release && !r.Progress().IsCancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    CSWSearchPage* page = wizard->RunningSearchPage();
    ASSERT_TRUE(WaitUntil([&] { return page->OverallBar()->value() == 75; }));
    EXPECT_EQ(page->StepBar()->value(), 50);
    EXPECT_FALSE(page->OverallBar()->isHidden());
    EXPECT_EQ(page->OverallLabel()->text(), "All selected disks:");
    EXPECT_EQ(page->StepLabel()->text(), "Scanning disk D: (Fast Search)");
    ASSERT_EQ(page->StageList()->topLevelItemCount(), 3);
    EXPECT_EQ(page->StageList()->topLevelItem(0)->text(0), "Deleted files found");
    EXPECT_EQ(page->StageList()->topLevelItem(0)->text(1), "1 234");
    EXPECT_EQ(page->StageList()->topLevelItem(2)->text(0), "Time elapsed");
    EXPECT_FALSE(SaveWindowPicture(*wizard, "search-wizard-3-running").empty());
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
}

// Counts the notices of found items; the scripted search reads them from its own thread.
class CNoticeCountingSink : public CFakeResultsSink
{
public:
    void OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count) override
    {
        CFakeResultsSink::OnFilesFound(run, count);
        LastNoticed = count;
        ++Notices;
    }
    std::atomic<int> Notices{0};
    std::atomic<int64_t> LastNoticed{0};
};

// Waits on the scanning thread until the condition holds; false after a stop, or when the bound that
// only ends a hung test has passed.
bool WaitOnWorker(CScriptedRunner& runner, const std::function<bool()>& condition)
{
    const auto hung = std::chrono::steady_clock::now() + ondrevo::test::kHungTestBound;
    while (!runner.Progress().IsCancelled() && std::chrono::steady_clock::now() < hung) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST_F(SearchWizardRoads, FoundItemsReachTheMainWindowInHeldBatchesAndNoneIsLeftBehind)
{
    struct Case
    {
        const char* what;
        int holdMs;
        int noticesDuringRun; // -1: not counted
    };
    // Every item is followed by a sent progress call, so a notice posted for it has run before the
    // next item is stored. A long hold keeps the ninety-nine later items out of notices until the
    // run is handed over; the default hold delivers the last of them without a further item.
    const Case cases[] = {{"held for an hour", 3600 * 1000, 1},
                          {"default hold", CSWSearchPage::kFoundNoticeHoldMs, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNoticeCountingSink counting;
        std::atomic<int> noticesDuringRun{-1};
        std::atomic<bool> tailArrived{false};
        const bool waitForTail = c.noticesDuringRun < 0;
        runner =
            std::make_unique<CScriptedRunner>([&](CScriptedRunner& r, Progress& progress, AddItem& addItem) {
                r.BeginSet(addItem);
                r.Announce(progress, SearchStage::FatDiskScan);
                AddNamedItems(r, addItem, {{L"first.txt", L"txt"}});
                if (!WaitOnWorker(r, [&] { return counting.Notices.load() == 1; })) {
                    return;
                }
                for (int i = 2; i <= 100; ++i) {
                    AddNamedItems(r, addItem, {{L"more" + std::to_wstring(i) + L".txt", L"txt"}});
                    progress(&r.Progress());
                }
                if (waitForTail) {
                    tailArrived = WaitOnWorker(r, [&] { return counting.LastNoticed.load() == 100; });
                }
                noticesDuringRun = counting.Notices.load();
            });
        selection.CurrentSearchMethod = SearchMethod::Fast;
        wizard = std::make_unique<CSearchWizardDlg>(nullptr, counting, *runner, selection);
        wizard->RunningSearchPage()->SetFoundNoticeHold(c.holdMs);
        wizard->show();
        wizard->SetActivePageByIndex(CSearchWizardDlg::SearchPage);
        ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
        EXPECT_EQ(counting.Calls, (std::vector<std::string>{"begin", "end"}));
        EXPECT_EQ(counting.FoundCount, 100);
        if (waitForTail) {
            EXPECT_TRUE(tailArrived.load());
        } else {
            EXPECT_EQ(noticesDuringRun.load(), c.noticesDuringRun);
        }
        wizard.reset();
    }
}

} // namespace

// Close before the search announced its result set: the set it announces while it stops, and the
// file found, still reach the main window.
TEST_F(SearchWizardRoads, ASearchStoppedBeforeItsResultSetBeganHandsOverWhatItFinds)
{
    Start(BeginsAfterTheStop);
    desktop.MessageAnswers = {MessageAnswer::Yes};
    wizard->OnCloseButton();
    ASSERT_TRUE(WaitUntil([&] { return Closed(); }));
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"begin", "end"}));
    ASSERT_NE(sink.Ended, nullptr);
    ASSERT_EQ(sink.Ended->Count(), 1u);
    EXPECT_EQ(sink.Ended->At(0).Name, L"kept.txt");
}
