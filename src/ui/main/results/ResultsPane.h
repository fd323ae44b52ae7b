#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "ui/main/models/CheckChangeSet.h"
#include "ui/main/models/ResultListModel.h"
#include "ui/main/results/ResultListView.h"

class QTabWidget;
class CFoldersFoldersPage;
class CFoldersFileTypesPage;
class CResultTreePage;

// The results as the main window shows them: the sheet with the Folders and File Types pages, and
// the result list beside it with the files of the entry chosen on a page, in the header's order. The
// sheet and the list sit in the caller's window (two panes of its splitter) and go with this object.
class CResultsPane : public QObject
{
    Q_OBJECT

public:
    CResultsPane(ResultTree& folders, ResultTree& types, std::function<QIcon(const FoundItem&)> fileIcon,
                 QWidget* parentWidget);
    ~CResultsPane() override;

    QTabWidget* Sheet() const { return m_sheet; }
    CFoldersFoldersPage* FoldersPage() const { return m_foldersPage; }
    CFoldersFileTypesPage* FileTypesPage() const { return m_typesPage; }
    CResultListView* List() const { return m_list; }
    CResultListModel* ListModel() const { return m_listModel; }

    // The Filter page's selected entry and the layout of its tree, for the list refilled from it.
    void SetFilterSelection(std::function<ResultTreeEntry*()> selected)
    {
        m_filterSelection = std::move(selected);
    }
    void SetFilterByTypes(bool byTypes) { m_filterByTypes = byTypes; }
    bool FilterByTypes() const { return m_filterByTypes; }
    ResultTreeEntry* SelectedEntry(TreeRole role) const;
    // The tree of the page on top (Folders or File Types).
    TreeRole CurrentPageRole() const;

    void SetListColumns(int32_t view, bool rebuild);
    void ShowNode(ResultTreeNode* node, int32_t view);
    // Shows the node of entry, or of the tree's selected entry when entry is null.
    void RefillListFromTree(TreeRole role, ResultTreeEntry* entry);
    // Before entries are freed: the list lets go of its node when it lies at or below entry.
    void ReleaseNodesBelow(const ResultTreeEntry* entry);
    // The node's files were put in another order: the list shows them anew when it shows the node.
    void NodeReordered(const ResultTreeNode* node);
    // The list shows nothing, in the layout it has.
    void ShowNothing() { ShowNode(nullptr, m_view); }
    int SortMarker() const;
    ResultTreeNode* CurrentNode() const { return m_currentNode; }

    // The interface language changed.
    void UpdateTexts();
    // The sheet and the list go now, while pages others added to the sheet may still call back into
    // the results as they go.
    void DeleteWidgets();

signals:
    void checkRequested(TreeRole role, ResultTreeEntry* entry);
    void listSelectionChanged();
    void searchForDeletedFiles();

private:
    void OnHeaderItemClick(int section);
    void OnPageActivated(int index);

    // Widgets in the caller's window; they go with this pane, as their models watch its trees.
    QPointer<QTabWidget> m_sheet;
    CFoldersFoldersPage* m_foldersPage;
    CFoldersFileTypesPage* m_typesPage;
    QPointer<CResultListView> m_list;
    CResultListModel* m_listModel;

    std::function<ResultTreeEntry*()> m_filterSelection;
    bool m_filterByTypes = false;
    ResultTreeNode* m_currentNode = nullptr;
    int32_t m_view = kFoldersView;
    bool m_listColumnsBuilt = false; // the shared columns keep their widths once built
};
