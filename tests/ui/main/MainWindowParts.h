#pragma once

// The main window's parts as tests reach them: by their object names.
#include "ui/main/MainDlg.h"
#include "ui/main/MainStatusBar.h"
#include "ui/main/MainToolBar.h"
#include "ui/main/PreviewController.h"

#include <QApplication>
#include <QLabel>

inline CMainToolBar& ToolBarOf(const QWidget& window)
{
    return *window.findChild<CMainToolBar*>(QStringLiteral("toolBar"));
}

inline QAction* CommandOf(const QWidget& window, CMainToolBar::CommandId id)
{
    return ToolBarOf(window).Command(id);
}

// Pane 0 is the status line, panes 1-3 the counters.
inline QLabel* StatusPaneOf(const QWidget& window, int pane)
{
    return window.findChild<QLabel*>(QStringLiteral("statusPane%1").arg(pane));
}

inline CPreviewController& PreviewOf(const QWidget& window)
{
    return *window.findChild<CPreviewController*>(QStringLiteral("previewController"));
}

// The program's main window among the top-level widgets; null when none is open.
inline CMainDlg* OpenMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<CMainDlg*>(widget); window && widget->objectName() == "mainWindow")
            return window;
    }
    return nullptr;
}
