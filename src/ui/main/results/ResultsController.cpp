#include "ui/main/results/ResultsController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QStyle>
#include <vector>

#include "foundation/LanguageManager.h"
#include "ui/kits/QtText.h"
#include "ui/kits/UiCall.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/models/CheckMarkPropagation.h"
#include "ui/main/models/ResultSorting.h"
#include "ui/main/results/ResultsPane.h"

namespace {

// The longest the intake keeps the interface thread in one turn of its event loop.
constexpr qint64 kIntakeSliceMs = 25;

QString Text(const char* id)
{
    return QStringFromWide(theLanguageManager.GetText(id));
}

} // namespace

CResultsController::CResultsController(ResultsEnvironment environment, ResultTree& folders, ResultTree& types,
                                       CResultsPane& pane)
    : m_env(std::move(environment)), m_folders(folders), m_types(types), m_pane(pane),
      m_intake(m_folders, m_types, m_env.Texts, m_env.GroupCount, *m_env.Counters, *m_env.Runs)
{
    if (m_env.IconIndex)
        m_intake.SetIconIndexSource(m_env.IconIndex);
    if (!m_env.RunMenu)
        m_env.RunMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    m_searchTimer.setInterval(500);
    connect(&m_searchTimer, &QTimer::timeout, this, &CResultsController::TickSearchTimer);

    connect(&m_pane, &CResultsPane::checkRequested, this, &CResultsController::StartCheckTreeItems);
    connect(m_pane.ListModel(), &CResultListModel::toggleRequested, this,
            &CResultsController::ToggleListItemCheck);
    connect(m_pane.List(), &CResultListView::spacePressed, this, &CResultsController::ToggleListItemCheck);
    connect(m_pane.List(), &QWidget::customContextMenuRequested, this, &CResultsController::OnListRightClick);
    m_intake.Folders().UpdateTexts();
    m_intake.Types().UpdateTexts();
}

CResultsController::~CResultsController()
{
    // The workers only read the trees and post their results, so they end without the interface thread.
    StopWorkers();
}

ResultTrees CResultsController::Trees()
{
    return {&m_folders, &m_types, m_filter, m_pane.FilterByTypes()};
}

void CResultsController::SetFilterTree(ResultTree* tree, bool byTypes)
{
    m_filter = tree;
    m_pane.SetFilterByTypes(byTypes);
}

// ---- Intake ----

void CResultsController::OnSearchBegin(const std::shared_ptr<ResultSet>& run)
{
    if (!run)
        return;
    m_pendingRun = run;
    m_pendingCount = 0;
    m_endPending = false;
    m_intake.Begin(run);
    m_searchTimer.start();
}

void CResultsController::OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count)
{
    if (!run || run != m_pendingRun || count < 0)
        return;
    m_pendingCount = std::max(m_pendingCount, static_cast<size_t>(count));
    SchedulePump();
}

void CResultsController::SchedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QTimer::singleShot(0, this, &CResultsController::TakeInPending);
}

void CResultsController::TakeInPending()
{
    m_pumpScheduled = false;
    if (!m_pendingRun)
        return;
    // Items are taken in order, a slice at a time, so that the window keeps answering however fast
    // the search reports.
    QElapsedTimer slice;
    slice.start();
    while (m_intake.TakenCount() < m_pendingCount && slice.elapsed() < kIntakeSliceMs)
        m_intake.TakeFound(m_pendingRun, std::min(m_pendingCount, m_intake.TakenCount() + 2048));
    if (m_intake.TakenCount() < m_pendingCount) {
        SchedulePump();
        return;
    }
    if (m_endPending)
        FinishRun();
}

void CResultsController::OnSearchEnd(const std::shared_ptr<ResultSet>& run)
{
    // A run that is not being taken in has nothing to finish; whoever waits for it may go on.
    if (!run || run != m_pendingRun) {
        m_resultsReady = true;
        return;
    }
    m_resultsReady = false;
    m_endPending = true;
    m_pendingCount = std::max(m_pendingCount, run->Count());
    SchedulePump();
}

void CResultsController::FinishRun()
{
    m_endPending = false;
    m_searchTimer.stop();
    const std::shared_ptr<ResultSet> run = m_pendingRun;
    m_intake.End(run, false);
    m_pendingRun.reset();
    TickSearchTimer();

    // The groups' files are put in name order on the pool, from copies, so that the window keeps
    // answering; the orders are applied here once the last group is done, and then the results are
    // ready. Nothing else changes these nodes meanwhile: checks wait for the results to be ready.
    struct Order
    {
        ResultTreeNode* Node;
        std::vector<FileRef> Files;
    };
    struct Orders
    {
        std::vector<Order> Groups;
        std::atomic<size_t> Left{0};
    };
    auto orders = std::make_shared<Orders>();
    for (ResultTreeNode* node : m_intake.Types().CurrentGroupNodes())
        orders->Groups.push_back({node, node->Files});
    orders->Left = orders->Groups.size();
    auto apply = [this, run, orders] {
        if (m_released)
            return;
        for (Order& order : orders->Groups) {
            order.Node->Files = std::move(order.Files);
            order.Node->SortColumn = ColumnName;
            order.Node->SortDescending = 0;
            m_pane.NodeReordered(order.Node);
        }
        m_resultsReady = true;
    };
    if (orders->Groups.empty()) {
        uiCall(this, apply, UiCallMode::Posted);
        return;
    }
    // The groups are independent: each is sorted as a task of its own.
    for (size_t group = 0; group < orders->Groups.size(); ++group)
        m_workers.start([this, orders, group, apply] {
            Order& order = orders->Groups[group];
            ResultTreeNode sorted;
            sorted.Files = std::move(order.Files);
            SortNodeFiles(sorted, ColumnName, false, {});
            order.Files = std::move(sorted.Files);
            if (orders->Left.fetch_sub(1) == 1)
                uiCall(this, apply, UiCallMode::Posted);
        });
}

void CResultsController::TickSearchTimer()
{
    m_intake.Types().FlushPendingLabels();
    emit statusCountersChanged();
}

void CResultsController::OnSearchCancelled()
{
    m_searchTimer.stop();
    TickSearchTimer();
    m_pendingRun.reset();
    m_endPending = false;
    m_pane.ReleaseNodesBelow(m_intake.Folders().CurrentRoot());
    m_pane.ReleaseNodesBelow(m_intake.Types().CurrentRoot());
    m_intake.Cancel();
    emit statusCountersChanged();
}

// ---- Check marks ----

bool CResultsController::StartCheckTreeItems(TreeRole role, ResultTreeEntry* entry)
{
    // One propagation at a time: later clicks are refused until this one is applied, and until a
    // finished run's files are in order.
    if (!entry || !entry->Node || m_checkBusy || !m_resultsReady)
        return false;
    m_checkBusy = true;
    emit pleaseWait(true);
    auto changes = std::make_shared<CheckChangeSet>();
    // The destructor waits for the workers, so this outlives them; the posted call is dropped once
    // this is gone.
    m_workers.start([this, changes, role, entry, trees = Trees()] {
        CheckMarkPropagation(trees, *changes).Click(role, entry);
        uiCall(
            this, [this, changes, role, entry] { ApplyCheck(changes, role, entry); }, UiCallMode::Posted);
    });
    return true;
}

void CResultsController::ApplyCheck(const std::shared_ptr<CheckChangeSet>& changes, TreeRole role,
                                    const ResultTreeEntry* entry)
{
    // A large change is written a slice per event-loop turn; the window waits meanwhile. Once the
    // results were let go there is nothing left to write to.
    if (m_released)
        return;
    constexpr size_t kFilesPerTurn = 50'000;
    if (!changes->ApplySelections(kFilesPerTurn)) {
        QTimer::singleShot(0, this, [this, changes, role, entry] { ApplyCheck(changes, role, entry); });
        return;
    }
    changes->Apply(*m_env.Counters, *m_env.PerDrive);
    const ResultTreeEntry* selected = m_pane.SelectedEntry(role);
    if (selected && ResultTree::IsWithin(selected, entry))
        m_pane.RefillListFromTree(role, nullptr);
    m_pane.ListModel()->RowsChanged();
    m_checkBusy = false;
    emit pleaseWait(false);
    emit statusCountersChanged();
}

void CResultsController::ApplyListChanges(CheckChangeSet& changes)
{
    changes.Apply(*m_env.Counters, *m_env.PerDrive);
    emit statusCountersChanged();
}

void CResultsController::ToggleListItemCheck(int row)
{
    FoundItem* item = m_pane.ListModel()->ItemAt(row);
    if (!item)
        return;
    CWaitCursor wait;
    CheckChangeSet changes;
    CheckMarkPropagation(Trees(), changes).SetFileFromList(*item, !item->Selected);
    ApplyListChanges(changes);
    m_pane.ListModel()->RowChanged(row);
    m_pane.List()->setFocus();
}

void CResultsController::SetAllFiles(bool selected)
{
    ResultTreeNode* node = m_pane.CurrentNode();
    if (!node || node->Files.empty())
        return;
    CWaitCursor wait;
    CheckChangeSet changes;
    CheckMarkPropagation propagation(Trees(), changes);
    for (const FileRef& ref : node->Files)
        propagation.SetFileFromList(ref.Item(), selected);
    ApplyListChanges(changes);
    m_pane.ListModel()->RowsChanged();
}

void CResultsController::OnListRightClick(const QPoint& position)
{
    CResultListView* list = m_pane.List();
    int checkedRow = -1;
    const QModelIndex hit = list->indexAt(position);
    if (const FoundItem* item = hit.isValid() ? m_pane.ListModel()->ItemAt(hit.row()) : nullptr;
        item && !item->Selected) {
        ToggleListItemCheck(hit.row());
        checkedRow = hit.row();
    }
    if (m_env.Counters->FoundCount == 0 || m_env.Counters->ToUndeleteCount == 0)
        return;
    QMenu menu(list);
    QAction* undelete = menu.addAction(QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton),
                                       Text("mdUndeleteSelectedFiles"));
    QAction* selectAll = menu.addAction(Text("mdSelectAll"));
    QAction* unselectAll = menu.addAction(Text("mdUnselectAll"));
    menu.setDefaultAction(undelete);
    QAction* chosen = m_env.RunMenu(menu, list->viewport()->mapToGlobal(position));
    if (chosen == undelete)
        emit undeleteSelectedFiles();
    else if (chosen == selectAll)
        SetAllFiles(true);
    else if (chosen == unselectAll)
        SetAllFiles(false);
    else if (!chosen && checkedRow >= 0)
        ToggleListItemCheck(checkedRow);
}

void CResultsController::UpdateTexts()
{
    m_intake.Folders().UpdateTexts();
    m_intake.Types().UpdateTexts();
    emit statusCountersChanged();
}

void CResultsController::StopWorkers()
{
    // No worker waits for the interface thread, so each ends by itself.
    m_workers.waitForDone();
}

void CResultsController::ReleaseResults()
{
    m_released = true;
    m_searchTimer.stop();
    m_pendingRun.reset();
    m_pane.ShowNothing();
    emit releasingResults();
    m_folders.Clear();
    m_types.Clear();
    m_intake.Clear();
}
