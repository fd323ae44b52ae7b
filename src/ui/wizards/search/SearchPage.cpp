#include "ui/wizards/search/SearchPage.h"

#include "foundation/LogFile.h"
#include "platform/Clock.h"
#include "ui/kits/CustomProgressCtrl.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/kits/UiCall.h"
#include "ui/main/results/SearchResultsSink.h"
#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/frame/WizardHtml.h"
#include "ui/wizards/search/SearchMethodSelection.h"
#include "ui/wizards/search/SearchRunner.h"
#include "ui/wizards/search/SearchStageView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kResultsPageIndex = 4;
constexpr int kFoldersPageIndex = 1;
constexpr int kDiskPageIndex = 2;

// The program has one engine: a run abandoned by the stop protocol may still be inside it, and a
// new run starts only once that one has ended (it does so at its next flag test).
std::shared_ptr<const CWorkerState>& LatestEngineRun(ISearchRunner& runner)
{
    static std::shared_ptr<const CWorkerState> programEngineRun;
    static std::shared_ptr<const CWorkerState> otherRun;
    return &runner == &ProgramSearchRunner() ? programEngineRun : otherRun;
}

void WaitForEnd(const std::shared_ptr<const CWorkerState>& state)
{
    while (state && !state->HasEnded()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        state->WaitEnded(std::chrono::milliseconds(10));
    }
}

bool IsAnnouncement(int32_t code)
{
    return code >= 0x1000 && code <= 0x1007;
}

bool IsValuesCode(int32_t code)
{
    return code >= 0x1008 && code <= 0x100F;
}

QProgressBar* MakeBar(QWidget* parent)
{
    auto* bar = new CCustomProgressCtrl(parent);
    bar->setRange(0, 100);
    bar->SetPos(0);
    return bar;
}

} // namespace

CSWSearchPage::CSWSearchPage(ISearchResultsSink& sink, ISearchRunner& runner, SearchSelection& selection)
    : m_sink(sink), m_runner(runner), m_selection(selection)
{
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &CSWSearchPage::OnTimer);
    m_noticeHold.setSingleShot(true);
    m_noticeHold.setInterval(kFoundNoticeHoldMs);
    connect(&m_noticeHold, &QTimer::timeout, this, &CSWSearchPage::OnNoticeHoldEnded);
    m_stopWatch.setInterval(50);
    connect(&m_stopWatch, &QTimer::timeout, this, &CSWSearchPage::ShowStopTakenNotice);
}

CSWSearchPage::~CSWSearchPage()
{
    StopScanning();
}

int CSWSearchPage::OnCreatePage()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(0);
    m_header = new CRichTextLabel(this);
    m_stopNotice = new QLabel(this);
    m_stopNotice->setObjectName(QStringLiteral("stopTakenNotice"));
    m_stopNotice->setWordWrap(true);
    m_stopNotice->setTextFormat(Qt::PlainText);
    m_stopNotice->setStyleSheet(QStringLiteral("QLabel { color: #B00000; font-weight: bold; }"));
    m_stopNotice->hide();
    m_stageList = new QTreeWidget(this);
    m_stageList->setColumnCount(2);
    m_stageList->setHeaderHidden(true);
    m_stageList->setRootIsDecorated(false);
    m_stageList->setSelectionMode(QAbstractItemView::NoSelection);
    m_stageList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stageList->setFocusPolicy(Qt::NoFocus);
    m_stageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stageList->setColumnWidth(0, 260);
    m_stageList->setFixedHeight(m_stageList->fontMetrics().height() * 4);
    m_stepLabel = new QLabel(this);
    m_stepBar = MakeBar(this);
    m_overallLabel = new QLabel(this);
    m_overallBar = MakeBar(this);
    m_overallLabel->hide();
    m_overallBar->hide();

    layout->addStretch(1);
    layout->addWidget(m_header);
    layout->addSpacing(5);
    layout->addWidget(m_stopNotice);
    layout->addSpacing(5);
    layout->addWidget(m_stageList);
    layout->addSpacing(10);
    layout->addWidget(m_stepLabel);
    layout->addSpacing(2);
    layout->addWidget(m_stepBar);
    layout->addSpacing(10);
    layout->addWidget(m_overallLabel);
    layout->addSpacing(2);
    layout->addWidget(m_overallBar);
    layout->addStretch(1);
    UpdateTexts();
    return 1;
}

void CSWSearchPage::OnDestroyPage()
{
    StopScanning();
}

void CSWSearchPage::SetHeader(const char* key)
{
    m_header->SetHtml(TitleHtml(QStringLiteral("3"), key ? LanguageText(key) : QString()));
}

void CSWSearchPage::UpdateTexts()
{
    CWizardPage::UpdateTexts();
    if (!IsCreated()) {
        return;
    }
    if (m_stopNotice->isVisibleTo(this)) {
        m_stopNotice->setText(LanguageText("swspTheSearchWasStoppedWhatWasReadIsAnalysed"));
    }
    SetHeader("swspPleaseWaitWhileFoldersAndDisksWillBeScanned");
    SetupStage();
}

void CSWSearchPage::OnSetActive()
{
    if (AreTextsStale()) {
        UpdateTexts();
    }
    GetWizard()->EnableNextButton(false);
    GetWizard()->EnableOptionsButton(false);
    MarkFoldersOnSelectedDisks(m_selection);
    StartScanning();
}

void CSWSearchPage::StartScanning()
{
    std::shared_ptr<const CWorkerState>& engineRun = LatestEngineRun(m_runner);
    WaitForEnd(engineRun);

    auto run = std::make_shared<SearchRun>();
    run->StartMilliseconds = ondrevo::platform::MonotonicMilliseconds();
    m_run = run;
    m_noticeHold.stop();
    m_stopWatch.stop();
    if (m_stopNotice) {
        m_stopNotice->hide();
    }
    m_snapshot = {};
    m_lastStep = m_lastOverall = -1;
    // Cleared here, before the thread exists, so a stop asked for at once is never lost.
    m_runner.Progress().ClearStop();
    ISearchRunner* runner = &m_runner;

    m_worker.Start([this, run, runner](const std::shared_ptr<const CWorkerState>& state) {
        const auto onProgress = [this, run, state](SearchProgress* progress) {
            if (progress->IsCancelled()) {
                return;
            }
            const int32_t code = progress->StageCode;
            if (!IsAnnouncement(code) && !IsValuesCode(code)) {
                return;
            }
            const SearchProgressValues values = progress->Snapshot();
            uiCall(this, state, [this, run, values] {
                if (run != m_run) {
                    return;
                }
                IsAnnouncement(values.StageCode) ? OnStageChanged(values) : ApplyValues(values);
            });
        };
        const auto onItem = [this, run, state, runner](ResultSet* set, FoundItem* item) {
            if (item == nullptr) {
                std::shared_ptr<ResultSet> current = runner->CurrentResultSet();
                // A run stopped with Close before this arrived still shows what it finds.
                uiCall(this, state, [this, run, current] {
                    if (run == m_run && (run->RunFate == SearchRun::Fate::Undecided ||
                                         run->RunFate == SearchRun::Fate::Closed)) {
                        run->Set = current;
                        m_sink.OnSearchBegin(current);
                    }
                });
                return;
            }
            // Stored even once the stop protocol has left the thread (a join of its reading threads
            // may outlast the protocol's wait): the results page waits a while for such a thread and
            // hands over what it stored until then.
            if (!run->StoreUnlessSealed([&] { runner->StoreItem(*set, *item); }) || state->IsAbandoned()) {
                return;
            }
            // The main window takes items in batches: one notice at a time covers every item
            // stored until it runs, and the page holds it a little before the next may be posted
            // (a notice per item woke the interface thread for nearly every item found).
            if (!run->FoundNoticePending.exchange(true)) {
                uiCall(
                    this, state,
                    [this, run] {
                        if (run == m_run) {
                            NoticeFound(run);
                        }
                    },
                    UiCallMode::Posted);
            }
        };
        runner->Run(onProgress, onItem);
        if (runner->Progress().IsCancelled()) {
            runner->Progress().StoppedMarker = 1;
        } else {
            uiCall(
                this, state, [this, run] { OnScanningFinished(run); }, UiCallMode::Posted);
        }
    });
    engineRun = m_worker.State();
}

void CSWSearchPage::NoticeFound(const std::shared_ptr<SearchRun>& run)
{
    // A run dropped or handed over keeps its notice pending: it takes no more.
    if (!run->Set || run->RunFate == SearchRun::Fate::Cancelled || run->HandedOver) {
        return;
    }
    run->NoticedCount = run->Set->Count();
    m_sink.OnFilesFound(run->Set, static_cast<int64_t>(run->NoticedCount));
    m_noticeHold.start();
}

void CSWSearchPage::OnNoticeHoldEnded()
{
    const std::shared_ptr<SearchRun> run = m_run;
    if (!run) {
        return;
    }
    // Cleared before the count is read: an item stored after this posts its own notice, one stored
    // before it is in the count.
    run->FoundNoticePending = false;
    if (run->Set && run->Set->Count() > run->NoticedCount && !run->FoundNoticePending.exchange(true)) {
        NoticeFound(run);
    }
}

void CSWSearchPage::OnScanningFinished(const std::shared_ptr<SearchRun>& run)
{
    // A run already decided by Back or Close, or a page no longer shown, drops the request.
    if (run != m_run || run->RunFate != SearchRun::Fate::Undecided || !IsActive()) {
        return;
    }
    run->RunFate = SearchRun::Fate::Ended;
    m_timer.stop();
    // The question whether to stop the search no longer fits: it goes, answered No.
    if (m_asking) {
        Desktop().CloseMessages(this);
    }
    // The thread is on its way out; joined here, no later stop has to wait for it.
    WaitForWorkerEnd(m_worker, std::chrono::milliseconds(1500));
    if (IsActive()) {
        GetWizard()->GoToNextPage();
    }
}

void CSWSearchPage::StopScanning(bool keepFound)
{
    if (m_stopping) {
        return;
    }
    m_stopping = true;
    ISearchRunner* runner = &m_runner;
    WorkerStopOptions options;
    options.SetStopFlag = [runner, keepFound] {
        keepFound ? runner->Progress().AskStop() : runner->Progress().AskFullStop();
    };
    // Neither a stopped whole-disk search analysing what it read nor a search inside reads of a
    // failing disk is left: what it found before the stop is shown once it ends.
    options.KeepsWorking = [runner, reads = std::make_shared<CSourceReadWatch>()] {
        const bool reading = reads->IsReading();
        return runner->Progress().IsAnalysingAfterStop() || reading;
    };
    options.StoppedLogLine = "Scanning thread stopped";
    options.TerminatedLogLine = "Scanning thread terminated";
    if (keepFound) {
        m_stopWatch.start();
    }
    StopWorker(m_worker, options);
    m_stopWatch.stop();
    m_timer.stop();
    m_stopping = false;
}

void CSWSearchPage::ShowStopTakenNotice()
{
    if (!m_stopNotice || !m_stopping || !m_runner.Progress().IsAnalysingAfterStop() ||
        m_stopNotice->isVisibleTo(this)) {
        return;
    }
    m_stopNotice->setText(LanguageText("swspTheSearchWasStoppedWhatWasReadIsAnalysed"));
    m_stopNotice->show();
}

void CSWSearchPage::CloseRun()
{
    if (m_run && m_run->RunFate == SearchRun::Fate::Undecided) {
        m_run->RunFate = SearchRun::Fate::Closed;
    }
    StopScanning(true);
}

void CSWSearchPage::StopAnalysis()
{
    if (!m_stopping) {
        return;
    }
    m_runner.Progress().AskFullStop();
    if (IsActive()) {
        GetWizard()->EnableCloseButton(false);
    }
}

int CSWSearchPage::OnWizardBack()
{
    CWizardDialog* wizard = GetWizard();
    const std::shared_ptr<SearchRun> run = m_run;
    if (run && run->RunFate != SearchRun::Fate::Undecided) {
        return -1;
    }
    wizard->EnableBackButton(false);
    wizard->EnableCloseButton(false);
    if (run) {
        run->RunFate = SearchRun::Fate::Cancelled;
        run->Seal();
    }
    StopScanning();
    // Only a run the main window was told of can be dropped there; else its newest run would go.
    if (run && run->Set) {
        m_sink.OnSearchCancelled();
    }
    wizard->EnableOptionsButton(true);
    wizard->EnableBackButton(true);
    wizard->EnableCloseButton(true);
    if (IsActive()) {
        wizard->SetActivePageByIndex(m_selection.CurrentSearchMethod == SearchMethod::Fast ? kFoldersPageIndex
                                                                                           : kDiskPageIndex);
    }
    return -1;
}

int CSWSearchPage::OnWizardFinish()
{
    // Left by Back, the page has nothing running: Close ends the wizard as on the page shown.
    if (!IsActive()) {
        return 1;
    }
    // Pressed again while the stopped search analyses what it read: that ends too, unasked.
    if (m_stopping) {
        StopAnalysis();
        return 0;
    }
    CWizardDialog* wizard = GetWizard();
    CWizardPage* results = wizard->GetPage(kResultsPageIndex);
    if (results == nullptr) {
        return 0;
    }
    // Only a scan still running is asked about; one that has just ended goes to its results anyway.
    if (!IsFinished()) {
        m_asking = true;
        const MessageAnswer answer = Desktop().ShowMessage(
            this, LanguageText("swspWarning"), LanguageText("swspAreYouSureYouWantToCloseSearchWizard"),
            MessageButtons::YesNo, MessageIcon::Warning);
        m_asking = false;
        // The search may have ended while the question was shown (which closes it) and its results be
        // on the way.
        if (answer != MessageAnswer::Yes || !IsActive()) {
            return 0;
        }
    }
    // Close stays: pressed again, it ends what the stopped search still does (a whole-disk search
    // analyses what it read).
    wizard->EnableBackButton(false);
    CloseRun();
    wizard->EnableBackButton(true);
    wizard->EnableCloseButton(true);
    if (IsActive()) {
        wizard->SetActivePage(results);
    }
    return 0;
}

void CSWSearchPage::OnStageChanged(const SearchProgressValues& values)
{
    m_lastStep = m_lastOverall = -1;
    m_overallShown = values.TargetCount > 1;
    m_snapshot = values;
    SetupStage();
}

void CSWSearchPage::SetupStage()
{
    if (!IsCreated()) {
        return;
    }
    m_stepBar->setValue(0);
    if (IsAnnouncement(m_snapshot.StageCode)) {
        m_stageList->clear();
        for (const StageRow& row : SearchStageRows(m_snapshot, false, 0)) {
            auto* item =
                new QTreeWidgetItem(m_stageList, {LanguageText(row.Key), QStringFromWide(row.Value)});
            item->setBackground(0, QColor(0xF0, 0xF0, 0xF0));
        }
        const int rowHeight = m_stageList->topLevelItemCount() > 0
                                  ? m_stageList->visualItemRect(m_stageList->topLevelItem(0)).height()
                                  : 0;
        m_stageList->setFixedHeight(rowHeight * m_stageList->topLevelItemCount() + 3);
    }
    const TextLookup text = CurrentLanguageTexts();
    m_stepLabel->setText(QStringFromWide(SearchStepText(m_snapshot, text)));
    if (!m_overallShown) {
        if (const std::optional<const char*> key = SingleTargetHeaderKey(m_snapshot)) {
            SetHeader(*key);
        }
    } else {
        const OverallTexts overall = MultiTargetTexts(m_snapshot, text);
        SetHeader(overall.HeaderKey);
        m_overallLabel->setText(QStringFromWide(overall.Label));
    }
    if (IsAnnouncement(m_snapshot.StageCode)) {
        m_overallLabel->setVisible(m_overallShown);
        m_overallBar->setVisible(m_overallShown);
        m_timer.start();
    }
    update();
}

void CSWSearchPage::ApplyValues(const SearchProgressValues& values)
{
    if (!IsCreated() || values.CancelFlag != 0) {
        return;
    }
    const std::vector<StageRow> rows = SearchStageRows(values, true, ElapsedSeconds());
    if (static_cast<int>(rows.size()) == m_stageList->topLevelItemCount()) {
        for (int i = 0; i < m_stageList->topLevelItemCount(); ++i) {
            const QString value = QStringFromWide(rows[i].Value);
            QTreeWidgetItem* item = m_stageList->topLevelItem(i);
            if (item->text(1) != value) {
                item->setText(1, value);
            }
        }
    }
    const SearchPercents percents = ComputeSearchPercents(values);
    if (values.StepBarFlag != 0 && percents.Step && *percents.Step != m_lastStep) {
        m_lastStep = *percents.Step;
        m_stepBar->setValue(m_lastStep);
    }
    if (percents.Overall && *percents.Overall != m_lastOverall) {
        m_lastOverall = *percents.Overall;
        m_overallBar->setValue(m_lastOverall);
    }
}

void CSWSearchPage::OnTimer()
{
    if (!m_run || IsFinished()) {
        return;
    }
    const SearchProgressValues values = m_runner.Progress().Snapshot();
    if (values.CancelFlag != 0) {
        return;
    }
    if (IsValuesCode(values.StageCode)) {
        ApplyValues(values);
    }
}

uint64_t CSWSearchPage::ElapsedSeconds() const
{
    if (!m_run) {
        return 0;
    }
    const int64_t elapsed = ondrevo::platform::MonotonicMilliseconds() - m_run->StartMilliseconds;
    return elapsed > 0 ? static_cast<uint64_t>(elapsed / 1000) : 0;
}
