#include "ui/main/results/MainResults.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <unordered_map>

#include "engine/SearchEngine.h"
#include "formats/FileTypes.h"
#include "foundation/DisplayTexts.h"
#include "foundation/LanguageManager.h"
#include "ui/kits/QtText.h"
#include "ui/kits/UiCall.h"
#include "ui/kits/UseShGetFileInfo.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/models/ResultSorting.h"
#include "ui/main/results/ResultListView.h"
#include "ui/main/results/ResultTreePage.h"

namespace {

// The longest the intake keeps the interface thread in one turn of its event loop.
constexpr qint64 kIntakeSliceMs = 25;

QString Text(const char* id)
{
    return QStringFromWide(theLanguageManager.GetText(id));
}

} // namespace

// By the text after a name's last dot: a search reports many files of few kinds.
std::function<int32_t(const FoundItem&)> CMainResults::Environment::IconIndexByExtension(
    const CUseShGetFileInfo& icons)
{
    auto byExtension = std::make_shared<std::unordered_map<std::wstring, int32_t>>();
    return [&icons, byExtension](const FoundItem& item) {
        const size_t dot = item.Name.find_last_of(L'.');
        if (item.Name.find_first_of(L"\\/") != std::wstring::npos)
            return static_cast<int32_t>(icons.GetIconIndex(item.Name, true));
        const std::wstring key = dot == std::wstring::npos ? std::wstring(L"/") : item.Name.substr(dot + 1);
        const auto found = byExtension->find(key);
        if (found != byExtension->end())
            return found->second;
        const auto index = static_cast<int32_t>(icons.GetIconIndex(item.Name, true));
        byExtension->emplace(key, index);
        return index;
    };
}

CMainResults::Environment CMainResults::Environment::Program()
{
    Environment environment;
    environment.Counters = &theResultCounters;
    environment.PerDrive = &theSelectedFilesPerDrive;
    environment.Runs = &theResultSetList;
    environment.Texts = ResultTreeTexts::Program();
    environment.GroupCount = theFileTypes.GetLastGroupIndex() + 1;
    static const CUseShGetFileInfo icons;
    environment.IconIndex = IconIndexByExtension(icons);
    environment.FileIcon = [](const FoundItem& item) { return CUseShGetFileInfo::Icon(item.IconIndex); };
    return environment;
}

CMainResults::CMainResults(Environment environment, QWidget* parentWidget)
    : QObject(parentWidget), m_env(std::move(environment)),
      m_intake(m_folders, m_types, m_env.Texts, m_env.GroupCount, *m_env.Counters, *m_env.Runs),
      m_sheet(new QTabWidget(parentWidget)), m_foldersPage(new CFoldersFoldersPage(m_folders, m_sheet)),
      m_typesPage(new CFoldersFileTypesPage(m_types, m_sheet)), m_list(new CResultListView(parentWidget)),
      m_listModel(new CResultListModel(this))
{
    if (m_env.IconIndex)
        m_intake.SetIconIndexSource(m_env.IconIndex);
    if (!m_env.RunMenu)
        m_env.RunMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    m_listModel->SetIconSource(m_env.FileIcon);
    m_list->setModel(m_listModel);
    m_sheet->addTab(m_foldersPage, QString());
    m_sheet->addTab(m_typesPage, QString());
    m_sheet->setCurrentWidget(m_typesPage);
    m_searchTimer.setInterval(500);
    connect(&m_searchTimer, &QTimer::timeout, this, &CMainResults::TickSearchTimer);

    for (CResultTreePage* page : {static_cast<CResultTreePage*>(m_foldersPage),
                                  static_cast<CResultTreePage*>(m_typesPage)}) {
        connect(page, &CResultTreePage::checkRequested, this, &CMainResults::StartCheckTreeItems);
        connect(page, &CResultTreePage::searchForDeletedFiles, this, &CMainResults::searchForDeletedFiles);
        connect(page, &CResultTreePage::currentEntryChanged, this, [this, page](ResultTreeEntry* entry) {
            if (m_sheet->currentWidget() != page)
                return;
            if (!entry || !entry->Node)
                ShowNode(nullptr, page->Role() == TreeRole::Folders ? kFoldersView : kFileTypesView);
            else
                RefillListFromTree(page->Role(), entry);
        });
    }
    connect(m_sheet, &QTabWidget::currentChanged, this, &CMainResults::OnPageActivated);
    connect(m_list, &CListCtrlEx::columnClicked, this, &CMainResults::OnHeaderItemClick);
    connect(m_listModel, &CResultListModel::toggleRequested, this, &CMainResults::ToggleListItemCheck);
    connect(m_list, &CResultListView::spacePressed, this, &CMainResults::ToggleListItemCheck);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CMainResults::OnListRightClick);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CMainResults::listSelectionChanged);

    UpdateTexts();
    SetListColumns(kFileTypesView, false);
}

CMainResults::~CMainResults()
{
    // The worker only reads the trees and posts its result, so it ends without the interface thread.
    StopWorkers();
    delete m_list.data();
    delete m_sheet.data();
}

ResultTrees CMainResults::Trees()
{
    return {&m_folders, &m_types, m_filter, m_filterByTypes};
}

CResultTreePage* CMainResults::PageOf(TreeRole role) const
{
    if (role == TreeRole::Folders)
        return m_foldersPage;
    if (role == TreeRole::Types)
        return m_typesPage;
    return nullptr;
}

ResultTreeEntry* CMainResults::SelectedEntry(TreeRole role) const
{
    if (const CResultTreePage* page = PageOf(role))
        return page->SelectedEntry();
    return role == TreeRole::Filter && m_filterSelection ? m_filterSelection() : nullptr;
}

void CMainResults::SetFilterTree(ResultTree* tree, bool byTypes)
{
    m_filter = tree;
    m_filterByTypes = byTypes;
}

// ---- Intake ----

void CMainResults::OnSearchBegin(const std::shared_ptr<ResultSet>& run)
{
    if (!run)
        return;
    m_pendingRun = run;
    m_pendingCount = 0;
    m_endPending = false;
    m_intake.Begin(run);
    m_searchTimer.start();
}

void CMainResults::OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count)
{
    if (!run || run != m_pendingRun || count < 0)
        return;
    m_pendingCount = std::max(m_pendingCount, static_cast<size_t>(count));
    SchedulePump();
}

void CMainResults::SchedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QTimer::singleShot(0, this, &CMainResults::TakeInPending);
}

void CMainResults::TakeInPending()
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

void CMainResults::OnSearchEnd(const std::shared_ptr<ResultSet>& run)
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

void CMainResults::FinishRun()
{
    m_endPending = false;
    m_searchTimer.stop();
    const std::shared_ptr<ResultSet> run = m_pendingRun;
    m_intake.End(run, false);
    m_pendingRun.reset();
    TickSearchTimer();

    // The groups' files are put in name order on a worker, from copies, so that the window keeps
    // answering; the orders are applied here and then the results are ready. Nothing else changes
    // these nodes meanwhile: checks wait for the results to be ready.
    struct Order
    {
        ResultTreeNode* Node;
        std::vector<FileRef> Files;
    };
    auto orders = std::make_shared<std::vector<Order>>();
    for (ResultTreeNode* node : m_intake.Types().CurrentGroupNodes())
        orders->push_back({node, node->Files});
    if (m_finishWorker.joinable())
        m_finishWorker.join();
    m_finishWorker = std::thread([this, run, orders] {
        // The groups are independent: each is sorted on a thread of its own.
        std::vector<std::thread> sorters;
        for (Order& order : *orders)
            sorters.emplace_back([&order] {
                ResultTreeNode sorted;
                sorted.Files = std::move(order.Files);
                SortNodeFiles(sorted, SortByName, false, {});
                order.Files = std::move(sorted.Files);
            });
        for (std::thread& sorter : sorters)
            sorter.join();
        uiCall(
            this,
            [this, orders] {
                if (m_released)
                    return;
                for (Order& order : *orders) {
                    order.Node->Files = std::move(order.Files);
                    order.Node->SortColumn = SortByName;
                    order.Node->SortDescending = 0;
                    if (order.Node == m_currentNode) {
                        m_currentNode = nullptr;
                        RefillListFromTree(m_sheet->currentWidget() == m_foldersPage ? TreeRole::Folders
                                                                                    : TreeRole::Types,
                                           nullptr);
                    }
                }
                m_resultsReady = true;
            },
            UiCallMode::Posted);
    });
}

void CMainResults::TickSearchTimer()
{
    m_intake.Types().FlushPendingLabels();
    UpdateStatusCounters();
}

void CMainResults::ReleaseNodesBelow(const ResultTreeEntry* entry)
{
    if (!entry || !m_currentNode)
        return;
    bool shown = entry->Node.get() == m_currentNode;
    ResultTree::ForEachBelow(entry, [&](const ResultTreeEntry& below) {
        shown = shown || below.Node.get() == m_currentNode;
    });
    if (shown)
        ShowNode(nullptr, m_view);
}

void CMainResults::OnSearchCancelled()
{
    m_searchTimer.stop();
    TickSearchTimer();
    m_pendingRun.reset();
    m_endPending = false;
    ReleaseNodesBelow(m_intake.Folders().CurrentRoot());
    ReleaseNodesBelow(m_intake.Types().CurrentRoot());
    m_intake.Cancel();
    UpdateStatusCounters();
}

// ---- Counters ----

QString CMainResults::StatusCounterText(int pane) const
{
    const ResultCounters& c = *m_env.Counters;
    switch (pane) {
    case 1:
        return QStringFromWide(::StatusCounterText(theLanguageManager.GetText("mdDeleted"), c.DeletedCount, c.DeletedSize));
    case 2:
        return QStringFromWide(
            ::StatusCounterText(theLanguageManager.GetText("mdToUndelete"), c.ToUndeleteCount, c.ToUndeleteSize));
    case 3:
        return QStringFromWide(
            ::StatusCounterText(theLanguageManager.GetText("mdFiltered"), c.FilteredCount, c.FilteredSize));
    default:
        return {};
    }
}

void CMainResults::UpdateStatusCounters()
{
    emit statusCountersChanged();
}

void CMainResults::CountFilteredFile(const FoundItem& item)
{
    ::CountFilteredFile(*m_env.Counters, item);
}

// ---- Check marks ----

bool CMainResults::StartCheckTreeItems(TreeRole role, ResultTreeEntry* entry)
{
    // One propagation at a time: later clicks are refused until this one is applied, and until a
    // finished run's files are in order.
    if (!entry || !entry->Node || m_checkBusy || !m_resultsReady)
        return false;
    m_checkBusy = true;
    emit pleaseWait(true);
    if (m_checkWorker.joinable())
        m_checkWorker.join();
    auto changes = std::make_shared<CheckChangeSet>();
    // The destructor waits for the worker, so this outlives it; the posted call is dropped once this
    // is gone.
    m_checkWorker = std::thread([this, changes, role, entry, trees = Trees()] {
        CheckMarkPropagation(trees, *changes).Click(role, entry);
        uiCall(this, [this, changes, role, entry] { ApplyCheck(changes, role, entry); }, UiCallMode::Posted);
    });
    return true;
}

void CMainResults::ApplyCheck(const std::shared_ptr<CheckChangeSet>& changes, TreeRole role,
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
    const ResultTreeEntry* selected = SelectedEntry(role);
    if (selected && ResultTree::IsWithin(selected, entry))
        RefillListFromTree(role, nullptr);
    m_listModel->RowsChanged();
    m_checkBusy = false;
    emit pleaseWait(false);
    UpdateStatusCounters();
}

// ---- The list ----

void CMainResults::SetListColumns(int32_t view, bool rebuild)
{
    const QFontMetrics metrics(m_list->font());
    int statusWidth = metrics.horizontalAdvance(Text("mdRecoveryStatus"));
    for (const char* id : {"mdOverwritten", "mdPoor", "mdMedium", "mdGood", "mdVeryGood", "mdUnknown"})
        statusWidth = std::max(statusWidth, metrics.horizontalAdvance(Text(id)));
    const int typeWidth = std::max(metrics.horizontalAdvance(Text("mdFileType")),
                                   metrics.horizontalAdvance(QStringLiteral("Microsoft Excel 2007")));
    SystemTime sample;
    sample.year = 2007;
    sample.month = 10;
    sample.day = 27;
    sample.hour = sample.minute = sample.second = 23;
    std::wstring dateText;
    FormatDateTime(sample, dateText, TIME_NOSECONDS);
    const int dateWidth = metrics.horizontalAdvance(QStringFromWide(dateText)) + 15;

    const bool keepHead = !rebuild && m_listColumnsBuilt;
    m_listColumnsBuilt = true;
    m_listModel->SetColumnView(view);
    QHeaderView* header = m_list->header();
    if (!keepHead) {
        header->resizeSection(0, 200);
        header->resizeSection(1, 100);
        header->resizeSection(2, statusWidth + 15);
        header->resizeSection(3, typeWidth + 15);
    }
    if (view == kFileTypesView) {
        header->resizeSection(4, 250);
        header->resizeSection(5, dateWidth);
        header->resizeSection(6, dateWidth);
    } else {
        header->resizeSection(4, dateWidth);
        header->resizeSection(5, dateWidth);
    }
    m_list->EnableSortArrows(true, 0);
}

int CMainResults::SortMarker() const
{
    return m_list->SortMarker();
}

void CMainResults::ShowNode(ResultTreeNode* node, int32_t view)
{
    if (node && node == m_currentNode) {
        m_listModel->RowsChanged();
        return;
    }
    m_currentNode = node;
    m_view = view;
    if (node) {
        CWaitCursor wait;
        const int marker = SortMarker();
        const int32_t column = ColumnToSortColumn(view, std::abs(marker) - 1);
        const int32_t descending = marker <= 0 ? 1 : 0;
        if (node->SortColumn != column || node->SortDescending != descending)
            SortNodeFiles(*node, column, descending != 0, theLanguageManager.GetText("mdUnknown"));
    }
    m_listModel->ShowNode(node, view);
    if (m_listModel->rowCount() > 0)
        m_list->setCurrentIndex(m_listModel->index(0, 0));
    else
        emit listSelectionChanged();
}

void CMainResults::RefillListFromTree(TreeRole role, ResultTreeEntry* entry)
{
    if (!entry)
        entry = SelectedEntry(role);
    const int32_t view = role == TreeRole::Types ? kFileTypesView
                         : role == TreeRole::Filter ? (m_filterByTypes ? kFileTypesView : kFoldersView)
                                                    : kFoldersView;
    ShowNode(entry && entry->Node ? entry->Node.get() : nullptr, view);
}

void CMainResults::OnHeaderItemClick(int column)
{
    // The list has moved its sort marker already; the node takes the same order.
    if (!m_currentNode)
        return;
    CWaitCursor wait;
    const int32_t sortColumn = ColumnToSortColumn(m_view, column);
    bool descending = false;
    if (sortColumn == m_currentNode->SortColumn)
        descending = m_currentNode->SortDescending == 0;
    SortNodeFiles(*m_currentNode, sortColumn, descending, theLanguageManager.GetText("mdUnknown"));
    m_listModel->RowsChanged();
}

void CMainResults::ApplyListChanges(CheckChangeSet& changes)
{
    changes.Apply(*m_env.Counters, *m_env.PerDrive);
    UpdateStatusCounters();
}

void CMainResults::ToggleListItemCheck(int row)
{
    FoundItem* item = m_listModel->ItemAt(row);
    if (!item)
        return;
    CWaitCursor wait;
    CheckChangeSet changes;
    CheckMarkPropagation(Trees(), changes).SetFileFromList(*item, !item->Selected);
    ApplyListChanges(changes);
    m_listModel->RowChanged(row);
    m_list->setFocus();
}

void CMainResults::SetAllFiles(bool selected)
{
    if (!m_currentNode || m_currentNode->Files.empty())
        return;
    CWaitCursor wait;
    CheckChangeSet changes;
    CheckMarkPropagation propagation(Trees(), changes);
    for (const FileRef& ref : m_currentNode->Files)
        propagation.SetFileFromList(ref.Item(), selected);
    ApplyListChanges(changes);
    m_listModel->RowsChanged();
}

void CMainResults::SelectAllFiles()
{
    SetAllFiles(true);
}

void CMainResults::UnselectAllFiles()
{
    SetAllFiles(false);
}

void CMainResults::OnListRightClick(const QPoint& position)
{
    int checkedRow = -1;
    const QModelIndex hit = m_list->indexAt(position);
    if (const FoundItem* item = hit.isValid() ? m_listModel->ItemAt(hit.row()) : nullptr; item && !item->Selected) {
        ToggleListItemCheck(hit.row());
        checkedRow = hit.row();
    }
    if (m_env.Counters->DeletedCount == 0 || m_env.Counters->ToUndeleteCount == 0)
        return;
    QMenu menu(m_list);
    QAction* undelete = menu.addAction(QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton),
                                       Text("mdUndeleteSelectedFiles"));
    QAction* selectAll = menu.addAction(Text("mdSelectAll"));
    QAction* unselectAll = menu.addAction(Text("mdUnselectAll"));
    menu.setDefaultAction(undelete);
    QAction* chosen = m_env.RunMenu(menu, m_list->viewport()->mapToGlobal(position));
    if (chosen == undelete)
        emit undeleteSelectedFiles();
    else if (chosen == selectAll)
        SelectAllFiles();
    else if (chosen == unselectAll)
        UnselectAllFiles();
    else if (!chosen && checkedRow >= 0)
        ToggleListItemCheck(checkedRow);
}

void CMainResults::OnPageActivated(int index)
{
    QWidget* page = m_sheet->widget(index);
    if (page == m_foldersPage) {
        SetListColumns(kFoldersView, false);
        RefillListFromTree(TreeRole::Folders, nullptr);
    } else if (page == m_typesPage) {
        SetListColumns(kFileTypesView, false);
        RefillListFromTree(TreeRole::Types, nullptr);
    }
}

void CMainResults::StopWorkers()
{
    // Neither worker waits for the interface thread, so each ends by itself.
    if (m_checkWorker.joinable())
        m_checkWorker.join();
    if (m_finishWorker.joinable())
        m_finishWorker.join();
}

void CMainResults::ReleaseResults()
{
    m_released = true;
    m_searchTimer.stop();
    m_pendingRun.reset();
    ShowNode(nullptr, m_view);
    emit releasingResults();
    m_folders.Clear();
    m_types.Clear();
    m_intake.Clear();
}

void CMainResults::UpdateTexts()
{
    m_sheet->setTabText(m_sheet->indexOf(m_foldersPage), Text("fldftFolders"));
    m_sheet->setTabText(m_sheet->indexOf(m_typesPage), Text("fftFileTypes"));
    m_sheet->setTabIcon(m_sheet->indexOf(m_foldersPage), QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    m_sheet->setTabIcon(m_sheet->indexOf(m_typesPage),
                        QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_foldersPage->SetLinkText(Text("fftSearchForDeletedFiles"));
    m_typesPage->SetLinkText(Text("fftSearchForDeletedFiles"));
    m_intake.Folders().UpdateTexts();
    m_intake.Types().UpdateTexts();
    m_listModel->SetTexts(ResultListTexts::FromLanguage());
    if (m_listColumnsBuilt)
        SetListColumns(m_listModel->ColumnView(), true);
    UpdateStatusCounters();
}
