#pragma once

#include <QWidget>

#include "ui/main/models/CheckChangeSet.h"
#include "ui/main/models/ResultTreeModel.h"

class QLabel;
class QTreeView;

// One page of the results sheet: a result tree with check boxes and, while the tree is empty, a large
// link that starts a search. The Folders and File Types pages differ only in their tree and texts.
class CResultTreePage : public QWidget
{
    Q_OBJECT

public:
    CResultTreePage(ResultTree& tree, TreeRole role, std::function<QIcon(int16_t)> icon,
                    QWidget* parent = nullptr);

    TreeRole Role() const { return m_role; }
    QTreeView* TreeView() const { return m_view; }
    CResultTreeModel* Model() const { return m_model; }
    QLabel* Link() const { return m_link; }
    ResultTreeEntry* SelectedEntry() const;
    // The link's text, a language text inside the page's link template.
    void SetLinkText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void currentEntryChanged(ResultTreeEntry* entry);
    void checkRequested(TreeRole role, ResultTreeEntry* entry);
    void searchForDeletedFiles();

private:
    void UpdateLinkVisibility();

    TreeRole m_role;
    QTreeView* m_view;
    QLabel* m_link;
    CResultTreeModel* m_model;
};

// The results by source and folder.
class CFoldersFoldersPage : public CResultTreePage
{
    Q_OBJECT
public:
    CFoldersFoldersPage(ResultTree& tree, QWidget* parent = nullptr);
};

// The results by file-type group; the page shown when the main window opens.
class CFoldersFileTypesPage : public CResultTreePage
{
    Q_OBJECT
public:
    CFoldersFileTypesPage(ResultTree& tree, QWidget* parent = nullptr);
};
