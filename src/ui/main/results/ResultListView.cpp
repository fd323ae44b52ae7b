/*
 * A single-selection list view in which plain Space reports the focused row instead of reaching
 * the base view.
 */
#include "ui/main/results/ResultListView.h"

#include <QKeyEvent>

#include "ui/main/models/ResultListCells.h"

CResultListView::CResultListView(QWidget* parent) : CListCtrlEx(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    EnableSortArrows(true, ColumnName + 1); // by name, ascending
}

void CResultListView::keyPressEvent(QKeyEvent* event)
{
    // Space with any modifier still goes to the base class; plain Space is accepted here and
    // stops.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        emit spacePressed(current.isValid() ? current.row() : -1);
        event->accept();
        return;
    }
    CListCtrlEx::keyPressEvent(event);
}
