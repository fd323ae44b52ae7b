#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "ui/main/models/ResultTree.h"
#include "ui/main/results/ResultsController.h"
#include "ui/main/results/ResultsPane.h"
#include "ui/main/results/SearchResultsSink.h"

// The main window's results: the runs the search wizard reports, the Folders and File Types trees
// with their check marks, the result list beside them and the counters of the status bar. It owns
// the trees; the pane shows them and the controller changes them. Everything here changes on the
// interface thread; a check on a tree entry is computed by a worker and applied here.
class CMainResults : public QObject, public ISearchResultsSink
{
    Q_OBJECT

public:
    using Environment = ResultsEnvironment;

    CMainResults(Environment environment, QWidget* parentWidget);
    ~CMainResults() override;

    CResultsPane& Pane() const { return *m_pane; }
    CResultsController& Controller() const { return *m_controller; }
    QTabWidget* Sheet() const { return m_pane->Sheet(); }
    CFoldersFoldersPage* FoldersPage() const { return m_pane->FoldersPage(); }
    CFoldersFileTypesPage* FileTypesPage() const { return m_pane->FileTypesPage(); }
    CResultListView* List() const { return m_pane->List(); }
    CResultListModel* ListModel() const { return m_pane->ListModel(); }
    ResultTree& FoldersTree() { return m_folders; }
    ResultTree& FileTypesTree() { return m_types; }
    const ResultCounters& Counters() const { return m_controller->Counters(); }

    // The search wizard's reports.
    void OnSearchBegin(const std::shared_ptr<ResultSet>& run) override { m_controller->OnSearchBegin(run); }
    void OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count) override
    {
        m_controller->OnFilesFound(run, count);
    }
    void OnSearchEnd(const std::shared_ptr<ResultSet>& run) override { m_controller->OnSearchEnd(run); }
    void OnSearchCancelled() override { m_controller->OnSearchCancelled(); }
    bool IsResultsReady() const override { return m_controller->IsResultsReady(); }
    void SetResultsReady(bool ready) override { m_controller->SetResultsReady(ready); }
    bool IsTakingIn() const { return m_controller->IsTakingIn(); }

    // Status panes 1 to 3: found, to undelete, filtered.
    void UpdateStatusCounters() { emit statusCountersChanged(); }
    QString StatusCounterText(int pane) const;
    // The filter's tree, once it exists, takes part in the check marks and fills the list.
    void SetFilterTree(ResultTree* tree, bool byTypes) { m_controller->SetFilterTree(tree, byTypes); }
    void SetFilterSelection(std::function<ResultTreeEntry*()> selected)
    {
        m_pane->SetFilterSelection(std::move(selected));
    }

    // The result list.
    void SetListColumns(int32_t view, bool rebuild) { m_pane->SetListColumns(view, rebuild); }
    void ShowNode(ResultTreeNode* node, int32_t view) { m_pane->ShowNode(node, view); }
    void RefillListFromTree(TreeRole role, ResultTreeEntry* entry)
    {
        m_pane->RefillListFromTree(role, entry);
    }
    void ReleaseNodesBelow(const ResultTreeEntry* entry) { m_pane->ReleaseNodesBelow(entry); }
    int SortMarker() const { return m_pane->SortMarker(); }
    ResultTreeNode* CurrentNode() const { return m_pane->CurrentNode(); }
    void ToggleListItemCheck(int row) { m_controller->ToggleListItemCheck(row); }
    void OnListRightClick(const QPoint& position) { m_controller->OnListRightClick(position); }

    // A click on a tree entry's check box: false when another click is still being applied.
    bool StartCheckTreeItems(TreeRole role, ResultTreeEntry* entry)
    {
        return m_controller->StartCheckTreeItems(role, entry);
    }
    bool IsCheckBusy() const { return m_controller->IsCheckBusy(); }

    // The interface language changed.
    void UpdateTexts();

    // The window closes: the workers end, then the list lets go of its node and the trees are emptied.
    void StopWorkers() { m_controller->StopWorkers(); }
    void ReleaseResults() { m_controller->ReleaseResults(); }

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
    // The trees come first and go last: the pane's pages and the controller's intake refer to them.
    ResultTree m_folders;
    ResultTree m_types;
    std::unique_ptr<CResultsPane> m_pane;
    // Declared last, so it goes first: it refers to the pane.
    std::unique_ptr<CResultsController> m_controller;
};
