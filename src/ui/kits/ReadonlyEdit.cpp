/*
 * Makes Qt text views display-only. One event filter, owned by the view, swallows mouse button and
 * move events, key and shortcut-override events and context-menu requests on both the view and its
 * viewport. Wheel events pass through, so scrolling still works. The two constructors set the
 * widget's own read-only mode and turn off text interaction before installing the filter.
 */
#include "ui/kits/ReadonlyEdit.h"

#include <QEvent>

namespace {

// Eats mouse presses, releases, double clicks and moves and all keys; lets the wheel through.
class CInputSwallower : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void MakeTextViewReadonly(QAbstractScrollArea& view)
{
    // The filter is parented to the view, so it is deleted with it. A single instance serves both
    // targets: mouse events arrive at the viewport, while keys go to the view itself.
    auto* swallower = new CInputSwallower(&view);
    view.installEventFilter(swallower);
    view.viewport()->installEventFilter(swallower);
    view.viewport()->setCursor(Qt::ArrowCursor);
    // Without focus the view gets no key events in the first place; the filter covers the events
    // that can still arrive.
    view.setFocusPolicy(Qt::NoFocus);
}

CReadonlyEdit::CReadonlyEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    MakeTextViewReadonly(*this);
}

CReadonlyRichEditCtrl::CReadonlyRichEditCtrl(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    MakeTextViewReadonly(*this);
}
