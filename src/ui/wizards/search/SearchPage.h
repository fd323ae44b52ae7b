#pragma once

#include "engine/SearchProgress.h"
#include "ui/kits/WorkerThread.h"
#include "ui/wizards/frame/WizardPage.h"
#include "ui/wizards/search/SearchRun.h"

#include <QTimer>

#include <memory>

class CRichTextLabel;
class ISearchResultsSink;
class ISearchRunner;
class QLabel;
class QProgressBar;
class QTreeWidget;
struct SearchSelection;

// The running search: starts the scanning thread on activation, shows the current stage's counters,
// the step and overall bars, and hands each found item to the main window. Back drops the run and
// returns to the disk choice; Close (after a question while it scans) stops it and keeps what was
// found.
class CSWSearchPage : public CWizardPage
{
    Q_OBJECT
public:
    static constexpr int kPageId = 136;

    CSWSearchPage(ISearchResultsSink& sink, ISearchRunner& runner, SearchSelection& selection);
    ~CSWSearchPage() override;

    int OnCreatePage() override;
    void OnDestroyPage() override;
    void UpdateTexts() override;
    void OnSetActive() override;
    int OnWizardBack() override;
    int OnWizardFinish() override;

    // The close box and Esc while this page is shown: the run is stopped and kept. A whole-disk
    // search stopped while it reads first analyses what it read, shown on this page.
    void CloseRun();
    // Close, Esc or the close box during that analysis: it ends too, with what it analysed so far.
    void StopAnalysis();
    // The worker stop protocol on the scanning thread; nothing once it has finished. With
    // keepFound the run may still analyse what it read (Close); else it stops at once (Back).
    void StopScanning(bool keepFound = false);
    bool IsStopping() const { return m_stopping; }
    bool IsFinished() const { return m_worker.IsFinished(); }
    std::shared_ptr<SearchRun> CurrentRun() const { return m_run; }
    // The scanning thread of the current run, also once the stop protocol has left it.
    std::shared_ptr<const CWorkerState> ScanningState() const { return m_worker.State(); }

    // For tests and the benchmark: what the page shows.
    QTreeWidget* StageList() const { return m_stageList; }
    QProgressBar* StepBar() const { return m_stepBar; }
    QProgressBar* OverallBar() const { return m_overallBar; }
    QLabel* StepLabel() const { return m_stepLabel; }
    QLabel* OverallLabel() const { return m_overallLabel; }
    CRichTextLabel* Header() const { return m_header; }
    // Shown from the moment a stop is taken and the search goes on to analyse what it read.
    QLabel* StopNotice() const { return m_stopNotice; }
    // How long a notice of found items is held before the next one may be posted.
    void SetFoundNoticeHold(int milliseconds) { m_noticeHold.setInterval(milliseconds); }

    static constexpr int kFoundNoticeHoldMs = 50;

private:
    void StartScanning();
    void OnStageChanged(const SearchProgressValues& values);
    void SetupStage();
    void ApplyValues(const SearchProgressValues& values);
    void OnTimer();
    void OnScanningFinished(const std::shared_ptr<SearchRun>& run);
    void NoticeFound(const std::shared_ptr<SearchRun>& run);
    void OnNoticeHoldEnded();
    void SetHeader(const char* key);
    // Says on the page, once the search has taken a stop and goes on analysing, that it does and how
    // to end it now: the first stop then changes nothing else that shows.
    void ShowStopTakenNotice();
    uint64_t ElapsedSeconds() const;

    ISearchResultsSink& m_sink;
    ISearchRunner& m_runner;
    SearchSelection& m_selection;
    CWorkerThread m_worker;
    std::shared_ptr<SearchRun> m_run;
    SearchProgressValues m_snapshot;
    bool m_overallShown = false;
    bool m_stopping = false;
    bool m_asking = false; // the question of Close is shown
    int m_lastStep = -1;
    int m_lastOverall = -1;
    QTimer m_timer;
    QTimer m_noticeHold;
    QTimer m_stopWatch; // while a stop is under way: whether the search took it to analyse on

    CRichTextLabel* m_header = nullptr;
    QLabel* m_stopNotice = nullptr;
    QTreeWidget* m_stageList = nullptr;
    QLabel* m_stepLabel = nullptr;
    QProgressBar* m_stepBar = nullptr;
    QLabel* m_overallLabel = nullptr;
    QProgressBar* m_overallBar = nullptr;
};
