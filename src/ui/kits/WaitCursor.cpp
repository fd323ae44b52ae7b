/*
 * Keeps one flag so the override cursor is pushed at most once, and popped only after it was
 * pushed.
 */
#include "ui/kits/WaitCursor.h"

#include <QApplication>
#include <QCursor>

namespace {

bool g_waitCursorOn = false;

} // namespace

void SetWaitCursor(bool on)
{
    if (on == g_waitCursorOn)
        return;
    g_waitCursorOn = on;
    if (on)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

bool IsWaitCursorOn()
{
    return g_waitCursorOn;
}
