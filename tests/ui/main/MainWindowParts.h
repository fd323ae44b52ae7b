#pragma once

// The main window's parts as tests reach them: by their object names.
#include "ui/main/MainDlg.h"
#include "ui/main/MainStatusBar.h"
#include "ui/main/MainToolBar.h"
#include "ui/main/MainWindowPlacement.h"
#include "ui/main/MainWorkArea.h"
#include "ui/main/PreviewController.h"
#include "ui/main/filter/FoldersFilterPage.h"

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

// The work area is the outer splitter: the inner one beside it, over the preview sheet.
inline CMainWorkArea& WorkAreaOf(const QWidget& window)
{
    return *window.findChild<CMainWorkArea*>(QStringLiteral("workArea"));
}

inline QSplitter* InnerSplitterOf(const QWidget& window)
{
    return window.findChild<QSplitter*>(QStringLiteral("innerSplitter"));
}

inline CMainWindowPlacement& PlacementOf(const QWidget& window)
{
    return *window.findChild<CMainWindowPlacement*>(QStringLiteral("placement"));
}

inline CFoldersFilterPage* FilterPageOf(const QWidget& window)
{
    return window.findChild<CFoldersFilterPage*>(QStringLiteral("filterPage"));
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
