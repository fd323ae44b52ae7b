#include "ui/main/preview/windows/SheetTabBar.h"

#include <QEvent>

QSize CSheetTabBar::tabSizeHint(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= sizes_.size())
        return QTabBar::tabSizeHint(index);
    QSize& size = sizes_[static_cast<size_t>(index)];
    if (size.isEmpty())
        size = QTabBar::tabSizeHint(index);
    return size;
}

QSize CSheetTabBar::minimumTabSizeHint(int index) const
{
    // The bar lies in a view that scrolls: tabs are never squeezed, so a tab's least size is its size.
    return tabSizeHint(index);
}

void CSheetTabBar::tabInserted(int index)
{
    sizes_.insert(sizes_.begin() + index, QSize());
    QTabBar::tabInserted(index);
}

void CSheetTabBar::tabRemoved(int index)
{
    if (index >= 0 && static_cast<size_t>(index) < sizes_.size())
        sizes_.erase(sizes_.begin() + index);
    QTabBar::tabRemoved(index);
}

void CSheetTabBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        sizes_.assign(sizes_.size(), QSize());
    QTabBar::changeEvent(event);
}
