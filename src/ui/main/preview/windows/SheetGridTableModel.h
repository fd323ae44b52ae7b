#pragma once

#include <QAbstractTableModel>

#include "ui/main/preview/windows/SheetGrid.h"

// Shows a CSheetGrid in a table view; row 0 and column 0 are its header cells.
class CSheetGridTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetGrid(CSheetGrid grid);
    const CSheetGrid& Grid() const { return m_grid; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CSheetGrid m_grid;
};
