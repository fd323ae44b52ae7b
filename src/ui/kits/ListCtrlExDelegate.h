#pragma once

// Draws the cells of a CListCtrlEx: its cell styles, column colours and hot-tracking look over the
// standard item drawing.

#include <QStyledItemDelegate>

class CListCtrlEx;

class CListCtrlExDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CListCtrlExDelegate(CListCtrlEx& list);

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CListCtrlEx& m_list;
};
