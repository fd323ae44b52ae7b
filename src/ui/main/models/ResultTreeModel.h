#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>

#include "ui/main/models/ResultTree.h"

// A result tree as a Qt model: one column, the entry's text, its icon pair and its tri-state check
// box. A check-box change is only a request (checkRequested): the check marks change the tree.
class CResultTreeModel : public QAbstractItemModel, private IResultTreeObserver
{
    Q_OBJECT

public:
    // icon gives the picture of an image index of the tree.
    CResultTreeModel(ResultTree& tree, std::function<QIcon(int16_t image)> icon, QObject* parent = nullptr);
    ~CResultTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QModelIndex IndexOf(const ResultTreeEntry* entry) const;
    static ResultTreeEntry* EntryOf(const QModelIndex& index);
    ResultTree& Tree() { return m_tree; }

    // The tree view shows the selected image of the current entry.
    void SetCurrentEntry(const ResultTreeEntry* entry);

signals:
    void checkRequested(ResultTreeEntry* entry);
    void expandRequested(const QModelIndex& index);

private:
    void BeginInsert(ResultTreeEntry* parent, int first, int last) override;
    void EndInsert() override;
    void BeginRemove(ResultTreeEntry* parent, int first, int last) override;
    void EndRemove() override;
    void BeginReorder(ResultTreeEntry* parent) override;
    void EndReorder(ResultTreeEntry* parent) override;
    void EntryChanged(ResultTreeEntry* entry) override;
    void ExpandRequested(ResultTreeEntry* entry) override;
    ResultTreeEntry* Resolve(const QModelIndex& index) const;

    ResultTree& m_tree;
    std::function<QIcon(int16_t)> m_icon;
    const ResultTreeEntry* m_current = nullptr;
    bool m_resetting = false;
};
