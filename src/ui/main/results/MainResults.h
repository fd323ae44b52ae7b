#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "ui/main/ResultCounters.h"
#include "ui/main/SearchResultsSink.h"
#include "ui/main/models/CheckMarkPropagation.h"
#include "ui/main/models/ResultListModel.h"
#include "ui/main/models/ResultsIntake.h"
#include "ui/main/results/ResultListView.h"

class QAction;
class QMenu;
class CFoldersFoldersPage;
class CFoldersFileTypesPage;
class CResultTreePage;
class CUseShGetFileInfo;

// The main window's results: the runs the search wizard reports, the Folders and File Types trees
// with their check marks, the result list beside them and the counters of the status bar. Everything
// here changes on the interface thread; a check on a tree entry is computed by a worker and applied
// here.
class CMainResults : public QObject, public ISearchResultsSink
{
    Q_OBJECT

public:
    // What the results use of the program; tests give their own.
    struct Environment
    {
        ResultCounters* Counters = nullptr;
        SelectedFilesPerDrive* PerDrive = nullptr;
        ResultSetList* Runs = nullptr;
        ResultTreeTexts Texts;
        int32_t GroupCount = 0;
        // A found file's icon in the list, and its icon index kept in the item.
        std::function<QIcon(const FoundItem&)> FileIcon;
        std::function<int32_t(const FoundItem&)> IconIndex;
        // Shows a context menu at a global position and returns the chosen action or null.
        std::function<QAction*(QMenu& menu, const QPoint& globalPosition)> RunMenu;

        // The program's own counters, run list, language and file types.
        static Environment Program();
        // Icon indexes from icons, looked up once per name extension (icons outlives the results).
        static std::function<int32_t(const FoundItem&)> IconIndexByExtension(const CUseShGetFileInfo& icons);
    };

    CMainResults(Environment environment, QWidget* parentWidget);
    ~CMainResults() override;

    QTabWidget* Sheet() const { return m_sheet; }
    CFoldersFoldersPage* FoldersPage() const { return m_foldersPage; }
    CFoldersFileTypesPage* FileTypesPage() const { return m_typesPage; }
    CResultListView* List() const { return m_list; }
    CResultListModel* ListModel() const { return m_listModel; }
    ResultTree& FoldersTree() { return m_folders; }
    ResultTree& FileTypesTree() { return m_types; }
    const ResultCounters& Counters() const { return *m_env.Counters; }

    // The search wizard's reports.
    void OnSearchBegin(const std::shared_ptr<ResultSet>& run) override;
    void OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count) override;
    void OnSearchEnd(const std::shared_ptr<ResultSet>& run) override;
    void OnSearchCancelled() override;
    bool IsResultsReady() const override { return m_resultsReady; }
    void SetResultsReady(bool ready) override { m_resultsReady = ready; }
    // True while found items reported are still to be taken in.
    bool IsTakingIn() const { return m_pumpScheduled; }

    // Status panes 1 to 3: found, to undelete, filtered.
    void UpdateStatusCounters();
    QString StatusCounterText(int pane) const;
    // One more file that passed the results filter.
    void CountFilteredFile(const FoundItem& item);
    // The filter's tree, once it exists, takes part in the check marks.
    void SetFilterTree(ResultTree* tree, bool byTypes);
    // The Filter page's selected entry, for the list refilled from the Filter tree.
    void SetFilterSelection(std::function<ResultTreeEntry*()> selected)
    {
        m_filterSelection = std::move(selected);
    }

    // The result list.
    void SetListColumns(int32_t view, bool rebuild);
    void ShowNode(ResultTreeNode* node, int32_t view);
    // Shows the node of entry, or of the tree's selected entry when entry is null.
    void RefillListFromTree(TreeRole role, ResultTreeEntry* entry);
    // Before entries are freed: the list lets go of its node when it lies at or below entry.
    void ReleaseNodesBelow(const ResultTreeEntry* entry);
    void OnHeaderItemClick(int column);
    void ToggleListItemCheck(int row);
    void SelectAllFiles();
    void UnselectAllFiles();
    // A right click at a point of the list's viewport.
    void OnListRightClick(const QPoint& position);
    int SortMarker() const;
    ResultTreeNode* CurrentNode() const { return m_currentNode; }

    // A click on a tree entry's check box: false when another click is still being applied.
    bool StartCheckTreeItems(TreeRole role, ResultTreeEntry* entry);
    bool IsCheckBusy() const { return m_checkBusy; }

    // The interface language changed.
    void UpdateTexts();

    // The window closes: the workers end, then the list lets go of its node and the trees are emptied.
    void StopWorkers();
    void ReleaseResults();

signals:
    // The window lets go of its results: every other tree that refers to found items empties now,
    // as the runs are freed next.
    void releasingResults();
    void statusCountersChanged();
    void pleaseWait(bool on);
    void listSelectionChanged();
    void undeleteSelectedFiles();
    void searchForDeletedFiles();

private:
    void TakeInPending();
    void SchedulePump();
    void FinishRun();
    void TickSearchTimer();
    void OnPageActivated(int index);
    void SetAllFiles(bool selected);
    void ApplyCheck(const std::shared_ptr<CheckChangeSet>& changes, TreeRole role, const ResultTreeEntry* entry);
    void ApplyListChanges(CheckChangeSet& changes);
    CResultTreePage* PageOf(TreeRole role) const;
    ResultTreeEntry* SelectedEntry(TreeRole role) const;
    ResultTrees Trees();

    Environment m_env;
    ResultTree m_folders;
    ResultTree m_types;
    ResultTree* m_filter = nullptr;
    bool m_filterByTypes = false;
    std::function<ResultTreeEntry*()> m_filterSelection;
    CResultsIntake m_intake;
    // Widgets in the caller's window; they go with these results, as their models watch its trees.
    QPointer<QTabWidget> m_sheet;
    CFoldersFoldersPage* m_foldersPage;
    CFoldersFileTypesPage* m_typesPage;
    QPointer<CResultListView> m_list;
    CResultListModel* m_listModel;
    QTimer m_searchTimer; // the File Types labels and the status counters while a search runs

    // Intake of reported items, a slice per event-loop turn.
    std::shared_ptr<ResultSet> m_pendingRun;
    size_t m_pendingCount = 0;
    bool m_pumpScheduled = false;
    bool m_endPending = false;
    std::atomic<bool> m_resultsReady{true};

    ResultTreeNode* m_currentNode = nullptr;
    int32_t m_view = kFoldersView;
    bool m_listColumnsBuilt = false; // columns 0 to 3 keep their widths once built

    std::atomic<bool> m_checkBusy{false};
    bool m_released = false; // the window closed and its results were let go
    std::thread m_checkWorker;
    // Orders the files of a finished run's groups by name.
    std::thread m_finishWorker;
};
