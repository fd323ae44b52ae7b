/*
 * Blocks mouse and key input on a scroll-area text view with one event filter, installed on both
 * the view and its viewport.
 */
#include "ui/main/preview/ReadonlyTextViews.h"

#include <QAbstractScrollArea>
#include <QEvent>

void CReadonlyTextFilter::Install(QAbstractScrollArea* view)
{
    // The filter is parented to the view, so it is deleted with it. Mouse events arrive at the
    // viewport and keys at the view, so both need the filter.
    auto* filter = new CReadonlyTextFilter(view);
    view->viewport()->installEventFilter(filter);
    view->installEventFilter(filter);
    view->viewport()->setCursor(Qt::ArrowCursor);
    view->setFocusPolicy(Qt::NoFocus);
}

bool CReadonlyTextFilter::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}
