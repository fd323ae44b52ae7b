#pragma once

#include <QStyledItemDelegate>

class QTreeView;

// Draws a results tree's entries; the lines beside a run's sources ("could not read 21 of its
// sectors (to have them named, ...)", "files not shown: ...") are often wider than the pane, and wrap
// at its edge so that the whole of each shows without scrolling. Other entries keep one line: a long
// folder name widens the column, with a scroll bar, as before.
class CResultTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CResultTreeDelegate(QTreeView& view);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    static bool IsLine(const QModelIndex& index);
    // The width a line's text may take: what the pane leaves right of its indentation and icon.
    int LineTextWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QTreeView& m_view;
};
