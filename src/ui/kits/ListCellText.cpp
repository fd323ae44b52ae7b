/*
 * Writes a cell's display text through the model only when it differs from what the model already
 * returns, and reports whether the write took place.
 */
#include "ui/kits/ListCellText.h"

#include <QAbstractItemModel>

bool SetListItemTextIfChanged(QAbstractItemModel& model, int row, int column, const QString& text)
{
    const QModelIndex cell = model.index(row, column);
    if (!cell.isValid() || model.data(cell, Qt::DisplayRole).toString() == text)
        return false;
    return model.setData(cell, text, Qt::DisplayRole);
}
