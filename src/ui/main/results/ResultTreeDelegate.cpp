/*
 * Placeholder entries of a results tree wrap at the viewport's edge, while other entries keep one
 * line. initStyleOption turns wrapping on for painting, and sizeHint measures against the same
 * width, so row heights match what is drawn.
 */
#include "ui/main/results/ResultTreeDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTreeView>

#include <algorithm>

#include "ui/main/models/ResultTreeModel.h"

namespace {

// Space the style keeps around an entry's text and beside its icon.
constexpr int kTextMargins = 8;
// Below this a line would be a column of words: it takes one line and widens the column instead.
constexpr int kNarrowestLine = 160;

} // namespace

CResultTreeDelegate::CResultTreeDelegate(QTreeView& view) : QStyledItemDelegate(&view), m_view(view) {}

bool CResultTreeDelegate::IsLine(const QModelIndex& index)
{
    const ResultTreeEntry* entry = CResultTreeModel::EntryOf(index);
    return entry && entry->Placeholder;
}

int CResultTreeDelegate::LineTextWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The worked example traces 400 pixels of viewport, an indentation of 20, a top-level entry in
    // a decorated tree and a 16-pixel icon. Depth is 1, and 400 - 20 - 24 - 8 leaves 348 pixels
    // for the text.
    int depth = m_view.rootIsDecorated() ? 1 : 0;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ++depth;
    const int icon = option.decorationSize.width() + kTextMargins;
    return m_view.viewport()->width() - depth * m_view.indentation() - icon - kTextMargins;
}

void CResultTreeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (IsLine(index))
        option->features |= QStyleOptionViewItem::WrapText;
}

QSize CResultTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize oneLine = QStyledItemDelegate::sizeHint(option, index);
    if (!IsLine(index))
        return oneLine;
    QStyleOptionViewItem wrapped = option;
    // The incoming option lacks the entry's text and font, so it is filled in before measuring.
    initStyleOption(&wrapped, index);
    const int textWidth = LineTextWidth(wrapped, index);
    const int natural = wrapped.fontMetrics.horizontalAdvance(wrapped.text);
    if (textWidth < kNarrowestLine || natural <= textWidth)
        return oneLine;
    const QRect text = wrapped.fontMetrics.boundingRect(QRect(0, 0, textWidth, 100000),
                                                        Qt::TextWordWrap | Qt::AlignLeft, wrapped.text);
    const int extra = oneLine.height() - wrapped.fontMetrics.height();
    // The text's one-line width is swapped for the wrapped width, and the padding above the font
    // height is kept. For example, 620x20 with natural 580, font height 16 and wrapped 340x48
    // gives 380x52.
    return {oneLine.width() - natural + text.width(), std::max(oneLine.height(), text.height() + extra)};
}
