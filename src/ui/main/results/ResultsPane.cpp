/*
 * Builds the sheet holding the Folders and File Types pages and the result list, and keeps the
 * list in step with the trees. Signals from the pages are passed on as the pane's own signals.
 * When the current entry changes on the page on top, RefillListFromTree picks the column layout
 * and calls ShowNode. ShowNode sorts the node's files to match the header's sort marker before
 * giving the node to the list model, and a header click sorts the shown node again. m_currentNode
 * is the state they share: ReleaseNodesBelow and NodeReordered clear it before nodes are freed or
 * reordered.
 */
#include "ui/main/results/ResultsPane.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTabWidget>

#include "foundation/DisplayTexts.h"
#include "foundation/LanguageManager.h"
#include "ui/kits/QtText.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/models/ResultSorting.h"
#include "ui/main/results/ResultTreePage.h"

namespace {

// Looks up a language text by id and converts it to a QString.
QString Text(const char* id)
{
    return QStringFromWide(theLanguageManager.GetText(id));
}

} // namespace

// The members are built in declaration order, so m_sheet exists before the pages are made as its
// children. The list model is a child of this pane.
CResultsPane::CResultsPane(ResultTree& folders, ResultTree& types,
                           std::function<QIcon(const FoundItem&)> fileIcon, QWidget* parentWidget)
    : m_sheet(new QTabWidget(parentWidget)), m_foldersPage(new CFoldersFoldersPage(folders, m_sheet)),
      m_typesPage(new CFoldersFileTypesPage(types, m_sheet)), m_list(new CResultListView(parentWidget)),
      m_listModel(new CResultListModel(this))
{
    m_listModel->SetIconSource(std::move(fileIcon));
    m_list->setModel(m_listModel);
    m_sheet->addTab(m_foldersPage, QString());
    m_sheet->addTab(m_typesPage, QString());
    // Nothing is connected yet, so the tab changes made here do not reach OnPageActivated; the
    // columns for the File Types layout are built at the end of the constructor instead.
    m_sheet->setCurrentWidget(m_typesPage);

    for (CResultTreePage* page :
         {static_cast<CResultTreePage*>(m_foldersPage), static_cast<CResultTreePage*>(m_typesPage)}) {
        connect(page, &CResultTreePage::checkRequested, this, &CResultsPane::checkRequested);
        connect(page, &CResultTreePage::searchForDeletedFiles, this, &CResultsPane::searchForDeletedFiles);
        connect(page, &CResultTreePage::currentEntryChanged, this, [this, page](ResultTreeEntry* entry) {
            // Only the page on top drives the list; entry changes on the hidden page are ignored.
            if (m_sheet->currentWidget() != page)
                return;
            // An entry without a node leaves the list empty, in the layout of the page the entry
            // came from.
            if (!entry || !entry->Node)
                ShowNode(nullptr, page->Role() == TreeRole::Folders ? kFoldersView : kFileTypesView);
            else
                RefillListFromTree(page->Role(), entry);
        });
    }
    connect(m_sheet, &QTabWidget::currentChanged, this, &CResultsPane::OnPageActivated);
    connect(m_list, &CListCtrlEx::columnClicked, this, &CResultsPane::OnHeaderItemClick);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CResultsPane::listSelectionChanged);

    UpdateTexts();
    // This is the first build of the columns, so every section gets its width.
    SetListColumns(kFileTypesView, false);
}

CResultsPane::~CResultsPane()
{
    // The widgets are held through QPointer, so a widget its parent has already destroyed reads as
    // null here, and the delete does nothing.
    DeleteWidgets();
}

void CResultsPane::DeleteWidgets()
{
    delete m_list.data();
    delete m_sheet.data();
}

ResultTreeEntry* CResultsPane::SelectedEntry(TreeRole role) const
{
    if (role == TreeRole::Folders)
        return m_foldersPage->SelectedEntry();
    if (role == TreeRole::Types)
        return m_typesPage->SelectedEntry();
    // Any other role asks the Filter page's callback, and gives null while no callback is set.
    return m_filterSelection ? m_filterSelection() : nullptr;
}

TreeRole CResultsPane::CurrentPageRole() const
{
    // Any page other than Folders counts as File Types.
    return m_sheet->currentWidget() == m_foldersPage ? TreeRole::Folders : TreeRole::Types;
}

void CResultsPane::SetListColumns(int32_t view, bool rebuild)
{
    const QFontMetrics metrics(m_list->font());
    // The status column is as wide as the widest of its header text and its status texts, plus a
    // margin of 15.
    int statusWidth = metrics.horizontalAdvance(Text("mdRecoveryStatus"));
    for (const char* id : {"mdOverwritten", "mdPoor", "mdMedium", "mdGood", "mdVeryGood", "mdUnknown"})
        statusWidth = std::max(statusWidth, metrics.horizontalAdvance(Text(id)));
    const int typeWidth = std::max(metrics.horizontalAdvance(Text("mdFileType")),
                                   metrics.horizontalAdvance(QStringLiteral("Microsoft Excel 2007")));
    // The date and time columns are sized from a sample time in which every field has two digits,
    // formatted the way the list formats dates, plus a margin of 15.
    SystemTime sample;
    sample.year = 2007;
    sample.month = 10;
    sample.day = 27;
    sample.hour = sample.minute = sample.second = 23;
    std::wstring dateText;
    FormatDateTime(sample, dateText, TIME_NOSECONDS);
    const int dateWidth = metrics.horizontalAdvance(QStringFromWide(dateText)) + 15;

    // After the first build, and unless a rebuild is asked for, the first kSharedListColumns
    // sections keep their current widths. Switching pages therefore resets only the columns that
    // differ between layouts. UpdateTexts passes rebuild so that every width is measured again
    // with the new texts.
    const bool keepHead = !rebuild && m_listColumnsBuilt;
    m_listColumnsBuilt = true;
    m_listModel->SetColumnView(view);
    QHeaderView* header = m_list->header();
    for (int32_t section = keepHead ? kSharedListColumns : 0; section < ListColumnCount(view); ++section) {
        // Modified and Created keep this date width.
        int width = dateWidth;
        switch (ListColumnAt(view, section)) {
        case ColumnName:
            width = 200;
            break;
        case ColumnSize:
            width = 100;
            break;
        case ColumnStatus:
            width = statusWidth + 15;
            break;
        case ColumnType:
            width = typeWidth + 15;
            break;
        case ColumnFolder:
            width = 250;
            break;
        case ColumnModified:
        case ColumnCreated:
            break;
        }
        header->resizeSection(section, width);
    }
    m_list->EnableSortArrows(true, 0);
}

int CResultsPane::SortMarker() const
{
    return m_list->SortMarker();
}

void CResultsPane::ShowNode(ResultTreeNode* node, int32_t view)
{
    // When the node is already shown, only its rows are refreshed: no sort runs and no row is
    // reselected.
    if (node && node == m_currentNode) {
        m_listModel->RowsChanged();
        return;
    }
    m_currentNode = node;
    m_view = view;
    if (node) {
        CWaitCursor wait;
        const int marker = SortMarker();
        // The marker's size is the section number plus one, and its sign gives the direction. A
        // marker of 3 means section 2 in ascending order; a marker of -3 means section 2 in
        // descending order.
        const int32_t column = ListColumnAt(view, std::abs(marker) - 1);
        const int32_t descending = marker <= 0 ? 1 : 0;
        // The sort runs only when the node's stored order differs from the header's, so going back
        // to a node that is already sorted costs nothing.
        if (node->SortColumn != column || node->SortDescending != descending)
            SortNodeFiles(*node, column, descending != 0, theLanguageManager.GetText("mdUnknown"));
    }
    m_listModel->ShowNode(node, view);
    // When the list is empty there is no row to make current, so the selection change is signalled
    // directly to let listeners see the empty list.
    if (m_listModel->rowCount() > 0)
        m_list->setCurrentIndex(m_listModel->index(0, ColumnName));
    else
        emit listSelectionChanged();
}

void CResultsPane::RefillListFromTree(TreeRole role, ResultTreeEntry* entry)
{
    if (!entry)
        entry = SelectedEntry(role);
    // File Types uses the types layout, and Folders uses the folders layout. Filter follows the
    // layout of its own tree, as set by SetFilterByTypes.
    const int32_t view = role == TreeRole::Types    ? kFileTypesView
                         : role == TreeRole::Filter ? (m_filterByTypes ? kFileTypesView : kFoldersView)
                                                    : kFoldersView;
    ShowNode(entry && entry->Node ? entry->Node.get() : nullptr, view);
}

void CResultsPane::ReleaseNodesBelow(const ResultTreeEntry* entry)
{
    if (!entry || !m_currentNode)
        return;
    // The list may show the entry's own node or the node of any entry below it; either way the
    // list is emptied before those nodes are freed.
    bool shown = entry->Node.get() == m_currentNode;
    ResultTree::ForEachBelow(
        entry, [&](const ResultTreeEntry& below) { shown = shown || below.Node.get() == m_currentNode; });
    if (shown)
        ShowNode(nullptr, m_view);
}

void CResultsPane::NodeReordered(const ResultTreeNode* node)
{
    if (node != m_currentNode)
        return;
    // Clearing the node first stops ShowNode from taking its same-node shortcut, so the reordered
    // files are loaded into the model again.
    m_currentNode = nullptr;
    RefillListFromTree(CurrentPageRole(), nullptr);
}

void CResultsPane::OnHeaderItemClick(int section)
{
    // The list has moved its sort marker already; the node takes the same order.
    if (!m_currentNode)
        return;
    CWaitCursor wait;
    const int32_t sortColumn = ListColumnAt(m_view, section);
    bool descending = false;
    // Clicking the column the node is already sorted by reverses the order; clicking another
    // column sorts ascending. For example, when the files are sorted by Size ascending, a click on
    // Size gives descending, and a click on Name gives Name ascending.
    if (sortColumn == m_currentNode->SortColumn)
        descending = m_currentNode->SortDescending == 0;
    SortNodeFiles(*m_currentNode, sortColumn, descending, theLanguageManager.GetText("mdUnknown"));
    m_listModel->RowsChanged();
}

void CResultsPane::OnPageActivated(int index)
{
    QWidget* page = m_sheet->widget(index);
    // Pages that others add to the sheet change neither the columns nor the list here.
    if (page == m_foldersPage) {
        SetListColumns(kFoldersView, false);
        RefillListFromTree(TreeRole::Folders, nullptr);
    } else if (page == m_typesPage) {
        SetListColumns(kFileTypesView, false);
        RefillListFromTree(TreeRole::Types, nullptr);
    }
}

void CResultsPane::UpdateTexts()
{
    m_sheet->setTabText(m_sheet->indexOf(m_foldersPage), Text("fldftFolders"));
    m_sheet->setTabText(m_sheet->indexOf(m_typesPage), Text("fftFileTypes"));
    m_sheet->setTabIcon(m_sheet->indexOf(m_foldersPage),
                        QApplication::style()->standardIcon(QStyle::SP_DirIcon));
    m_sheet->setTabIcon(m_sheet->indexOf(m_typesPage),
                        QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_foldersPage->SetLinkText(Text("fftSearchForDeletedFiles"));
    m_typesPage->SetLinkText(Text("fftSearchForDeletedFiles"));
    m_listModel->SetTexts(ResultListTexts::FromLanguage());
    // Before the constructor has built the columns there is nothing to resize; after that, every
    // width is measured again for the new texts.
    if (m_listColumnsBuilt)
        SetListColumns(m_listModel->ColumnView(), true);
}
