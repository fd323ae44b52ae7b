/*
 * A QTreeView set up as a flat, row-selecting report list. It keeps side tables that its delegate
 * reads while drawing: cell styles (a list searched in order), per-column background colours sized
 * to the model's column count, a sort marker encoded as ±(column+1), and the hot row under the
 * mouse. setModel hooks the model's column signals so the colour table grows with the model. A
 * header click moves or flips the marker before columnClicked is emitted, and the list itself
 * never sorts. Mouse moves and leaving the list set the hot row, which changes the cursor and
 * repaints.
 */
#include "ui/kits/ListCtrlEx.h"

#include "ui/kits/ListCtrlExDelegate.h"

#include <QHeaderView>
#include <QMouseEvent>

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeView(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideRight);
    setSortingEnabled(false);
    // The delegate is parented to the list and reads the styles, colours and hot row through the
    // list's getters while each cell is drawn.
    setItemDelegate(new CListCtrlExDelegate(*this));
    header()->setSectionsClickable(true);
    // The arrow stays hidden until EnableSortArrows turns it on.
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    // Clicks go through OnHeaderClicked so that the marker is already updated when columnClicked
    // reaches its receivers.
    connect(header(), &QHeaderView::sectionClicked, this, &CListCtrlEx::OnHeaderClicked);

    // A selected row stays visible without the focus, in the button colour.
    QPalette colors = palette();
    // Without this, an inactive selection uses the style's inactive highlight; here it takes the
    // active button colours instead.
    colors.setColor(QPalette::Inactive, QPalette::Highlight,
                    colors.color(QPalette::Active, QPalette::Button));
    colors.setColor(QPalette::Inactive, QPalette::HighlightedText,
                    colors.color(QPalette::Active, QPalette::ButtonText));
    setPalette(colors);
}

void CListCtrlEx::setModel(QAbstractItemModel* newModel)
{
    // The view keeps its own connections to a model set again.
    if (newModel == model())
        return;
    // Drops every connection from the old model to this view, the colour syncing among them,
    // before the base class switches models.
    if (QAbstractItemModel* old = model())
        disconnect(old, nullptr, this, nullptr);
    QTreeView::setModel(newModel);
    if (newModel != nullptr) {
        connect(newModel, &QAbstractItemModel::columnsInserted, this, &CListCtrlEx::SyncColumnColors);
        connect(newModel, &QAbstractItemModel::modelReset, this, &CListCtrlEx::SyncColumnColors);
        connect(newModel, &QAbstractItemModel::headerDataChanged, this, &CListCtrlEx::SyncColumnColors);
    }
    // Runs for a null model too; zero columns leaves the table as it is.
    SyncColumnColors();
    UpdateSortArrow();
}

void CListCtrlEx::SyncColumnColors()
{
    // An entry per column ever shown; a removed column's entry stays.
    const int columns = model() != nullptr ? model()->columnCount() : 0;
    // The table only grows. For example, a model of 5 columns reset to 3 keeps 5 entries, so the
    // colours of columns 3 and 4 apply again if those columns return.
    if (static_cast<int>(m_columnColors.size()) < columns)
        m_columnColors.resize(static_cast<size_t>(columns));
}

void CListCtrlEx::SetCellStyle(int row, int column, const QColor& textColor, const QColor& backgroundColor,
                               int bold, int italic, int underline)
{
    // Appends without replacing. Because FindCellStyle returns the first match, a later call for
    // the same cell has no effect until DeleteAllItems. Entries are keyed by row number, so they
    // stay with the position, not the data, when rows move.
    m_cellStyles.push_back({row, column, textColor, backgroundColor, bold, italic, underline});
    viewport()->update();
}

const CellStyle* CListCtrlEx::FindCellStyle(int row, int column) const
{
    // A linear search on every cell drawn, so its cost grows with the number of entries.
    for (const CellStyle& style : m_cellStyles) {
        if (style.Row == row && style.Column == column)
            return &style;
    }
    return nullptr;
}

void CListCtrlEx::SetColumnBkColor(int column, const QColor& color)
{
    // The table follows the model's columns, so a colour set before the model has that column is
    // dropped, not remembered.
    if (column < 0 || column >= static_cast<int>(m_columnColors.size()))
        return;
    m_columnColors[static_cast<size_t>(column)] = color;
    viewport()->update();
}

QColor CListCtrlEx::ColumnBkColor(int column) const
{
    // An invalid QColor means "no column colour" to the delegate.
    if (column < 0 || column >= static_cast<int>(m_columnColors.size()))
        return {};
    return m_columnColors[static_cast<size_t>(column)];
}

void CListCtrlEx::DeleteAllItems()
{
    m_cellStyles.clear();
    // Resetting the hot row puts the cursor back to the arrow and clears any underline.
    SetHotRow(-1);
    // A model that does not allow removing rows keeps them; its return value is ignored.
    if (model() != nullptr && model()->rowCount() > 0)
        model()->removeRows(0, model()->rowCount());
    viewport()->update();
}

void CListCtrlEx::EnableSortArrows(bool show, int marker)
{
    m_sortArrowsShown = show;
    if (marker != 0)
        m_sortMarker = marker;
    UpdateSortArrow();
}

void CListCtrlEx::OnHeaderClicked(int column)
{
    // For example, with marker 3 (column 2 ascending), a click on column 2 gives -3 (descending)
    // and another click gives 3 again. A click on column 0 gives 1, so a newly chosen column
    // always starts ascending.
    m_sortMarker = (std::abs(m_sortMarker) == column + 1) ? -m_sortMarker : column + 1;
    UpdateSortArrow();
    emit columnClicked(column);
}

void CListCtrlEx::UpdateSortArrow()
{
    header()->setSortIndicatorShown(m_sortArrowsShown);
    // abs(marker) - 1 is the column: marker 1 means column 0 ascending, and -4 means column 3
    // descending.
    header()->setSortIndicator(std::abs(m_sortMarker) - 1,
                               m_sortMarker > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CListCtrlEx::SetHotTracking(HotTracking mode, bool underlineHot)
{
    m_hotTracking = mode;
    m_underlineHot = underlineHot;
    // Tracking on the widget and its viewport lets moves without a pressed button reach
    // mouseMoveEvent.
    setMouseTracking(mode != HotTracking::None);
    viewport()->setMouseTracking(mode != HotTracking::None);
    // The old hot row may not meet the new mode's rules, so it is cleared.
    SetHotRow(-1);
}

bool CListCtrlEx::IsRowUnderlined(int row) const
{
    // In TwoClick mode the underline follows the selection whatever the mouse does. In OneClick
    // mode only the hot row is underlined, and only when underlineHot is set.
    if (m_hotTracking == HotTracking::TwoClick && selectionModel() != nullptr && model() != nullptr)
        return selectionModel()->isRowSelected(row, rootIndex());
    return m_hotTracking == HotTracking::OneClick && m_underlineHot && row == m_hotRow;
}

void CListCtrlEx::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    if (m_hotTracking == HotTracking::None)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    int hot = -1;
    if (index.isValid()) {
        const bool selected =
            selectionModel() != nullptr && selectionModel()->isRowSelected(index.row(), rootIndex());
        // In OneClick mode any row under the mouse is hot; in TwoClick mode only a selected one
        // is. Empty space gives -1.
        if (m_hotTracking == HotTracking::OneClick || selected)
            hot = index.row();
    }
    SetHotRow(hot);
}

void CListCtrlEx::leaveEvent(QEvent* event)
{
    QTreeView::leaveEvent(event);
    // Leaving the list clears the hot row so no hand cursor or hot look remains.
    SetHotRow(-1);
}

void CListCtrlEx::SetHotRow(int row)
{
    // Skips the cursor change and the repaint while the mouse moves within the same row.
    if (row == m_hotRow)
        return;
    m_hotRow = row;
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}
