/*
 * Fills each cell's style option from the list's side tables, in an order where later steps
 * override earlier ones: the cell style, then the column colour over the cell background, then the
 * hot-tracking underline and link colour, then the hot selected row's highlight. The delegate is a
 * child of the list, so its reference to the list does not outlive it.
 */
#include "ui/kits/ListCtrlExDelegate.h"

#include "ui/kits/ListCtrlEx.h"

CListCtrlExDelegate::CListCtrlExDelegate(CListCtrlEx& list) : QStyledItemDelegate(&list), m_list(list) {}

void CListCtrlExDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    // The base class first fills the text, check state and icon from the model, so the steps below
    // only override its defaults.
    QStyledItemDelegate::initStyleOption(option, index);
    const int row = index.row();
    const int column = index.column();
    // For each flag, -1 keeps the default, 0 turns the attribute off and any other value turns it
    // on.
    if (const CellStyle* style = m_list.FindCellStyle(row, column)) {
        if (style->TextColor.isValid()) {
            option->palette.setColor(QPalette::Text, style->TextColor);
            // WindowText is set as well as Text, so the colour holds whichever role the style
            // draws the text with.
            option->palette.setColor(QPalette::WindowText, style->TextColor);
        }
        if (style->BackgroundColor.isValid())
            option->backgroundBrush = style->BackgroundColor;
        if (style->Bold != -1)
            option->font.setBold(style->Bold != 0);
        if (style->Italic != -1)
            option->font.setItalic(style->Italic != 0);
        if (style->Underline != -1)
            option->font.setUnderline(style->Underline != 0);
    }
    // A column's colour beats the cell's own background.
    const QColor columnColor = m_list.ColumnBkColor(column);
    if (columnColor.isValid())
        option->backgroundBrush = columnColor;
    if (m_list.IsRowUnderlined(row)) {
        option->font.setUnderline(true);
        // A selected row keeps its highlighted-text colour; only unselected underlined rows take
        // the link colour.
        if (!(option->state & QStyle::State_Selected))
            option->palette.setColor(QPalette::Text, m_list.palette().color(QPalette::Link));
    }
    // The hot row of a focused list is selected in the hot colour.
    if (row == m_list.HotRow() && (option->state & QStyle::State_Selected) && m_list.hasFocus())
        option->palette.setColor(QPalette::Active, QPalette::Highlight,
                                 m_list.palette().color(QPalette::Link));
    // Enforces right-side ellipsis whatever the base class set.
    option->textElideMode = Qt::ElideRight;
}
