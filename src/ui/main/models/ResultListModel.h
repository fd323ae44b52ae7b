#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>

#include "ui/main/models/ResultListCells.h"
#include "ui/main/models/ResultTreeNode.h"

// The result list as a Qt model: the files of one tree node, answered from the found items when a
// row is shown; no row is copied. The columns follow the layout built (SetColumnView); the cells
// follow the layout of the node's tree. A check-box change is a request (toggleRequested).
class CResultListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit CResultListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Makes the node (or nothing) the list's content; rows are asked for again.
    void ShowNode(ResultTreeNode* node, int32_t view);
    // Builds the columns of a layout: only the columns past the shared ones change.
    void SetColumnView(int32_t view);
    // After the shown node's files were reordered or their check marks changed.
    void RowsChanged();
    void RowChanged(int row);
    void SetTexts(ResultListTexts texts);
    void SetIconSource(std::function<QIcon(const FoundItem&)> icon) { m_icon = std::move(icon); }

    ResultTreeNode* Node() const { return m_node; }
    int32_t View() const { return m_view; }
    int32_t ColumnView() const { return m_columnView; }
    // The found item of a row, or null outside the node's files.
    FoundItem* ItemAt(int row) const;

signals:
    void toggleRequested(int row);

private:
    ResultTreeNode* m_node = nullptr;
    int32_t m_view = kFoldersView;
    int32_t m_columnView = kFileTypesView;
    int m_columns = ListColumnCount(kFileTypesView);
    ResultListTexts m_texts;
    std::function<QIcon(const FoundItem&)> m_icon;
};
