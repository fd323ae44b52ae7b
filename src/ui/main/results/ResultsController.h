#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>

#include "ui/main/models/CheckChangeSet.h"
#include "ui/main/models/ResultsIntake.h"
#include "ui/main/results/ResultsEnvironment.h"

class CResultsPane;

// What happens to the main window's results: the runs the search wizard reports are taken into the
// trees a slice per event-loop turn, a finished run's groups are put in name order, and check marks
// from the trees and the list are computed and applied with the counters. Work that would hold the
// interface thread runs on this object's pool; its results are applied on the interface thread.
class CResultsController : public QObject
{
    Q_OBJECT

public:
    CResultsController(ResultsEnvironment environment, ResultTree& folders, ResultTree& types,
                       CResultsPane& pane);
    ~CResultsController() override;

    const ResultCounters& Counters() const { return *m_env.Counters; }

    // The search wizard's reports.
    void OnSearchBegin(const std::shared_ptr<ResultSet>& run);
    void OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count);
    void OnSearchEnd(const std::shared_ptr<ResultSet>& run);
    void OnSearchCancelled();
    bool IsResultsReady() const { return m_resultsReady; }
    void SetResultsReady(bool ready) { m_resultsReady = ready; }
    // True while found items reported are still to be taken in.
    bool IsTakingIn() const { return m_pumpScheduled; }

    // The filter's tree, once it exists, takes part in the check marks.
    void SetFilterTree(ResultTree* tree, bool byTypes);
    // A click on a tree entry's check box: false when another click is still being applied.
    bool StartCheckTreeItems(TreeRole role, ResultTreeEntry* entry);
    bool IsCheckBusy() const { return m_checkBusy; }
    void ToggleListItemCheck(int row);
    // A right click at a point of the list's viewport.
    void OnListRightClick(const QPoint& position);

    // The interface language changed.
    void UpdateTexts();
    // The window closes: the workers end, then the list lets go of its node and the trees are emptied.
    void StopWorkers();
    void ReleaseResults();

signals:
    void releasingResults();
    void statusCountersChanged();
    void pleaseWait(bool on);
    void undeleteSelectedFiles();

private:
    void TakeInPending();
    void SchedulePump();
    void FinishRun();
    void TickSearchTimer();
    void SetAllFiles(bool selected);
    void ApplyCheck(const std::shared_ptr<CheckChangeSet>& changes, TreeRole role,
                    const ResultTreeEntry* entry);
    void ApplyListChanges(CheckChangeSet& changes);
    ResultTrees Trees();

    ResultsEnvironment m_env;
    ResultTree& m_folders;
    ResultTree& m_types;
    ResultTree* m_filter = nullptr;
    CResultsPane& m_pane;
    CResultsIntake m_intake;
    QTimer m_searchTimer; // the File Types labels and the status counters while a search runs

    // Intake of reported items, a slice per event-loop turn.
    std::shared_ptr<ResultSet> m_pendingRun;
    size_t m_pendingCount = 0;
    bool m_pumpScheduled = false;
    bool m_endPending = false;
    std::atomic<bool> m_resultsReady{true};

    std::atomic<bool> m_checkBusy{false};
    bool m_released = false; // the window closed and its results were let go
    // The check worker and the sorts of a finished run's groups; last, so it is waited for first.
    QThreadPool m_workers;
};
