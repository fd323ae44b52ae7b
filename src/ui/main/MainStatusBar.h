#pragma once

#include "ui/main/ToolbarPulse.h"

#include <QStatusBar>

#include <array>

class QLabel;
class QTimer;

// The main window's status bar: the status line (pane 0), the three counters (panes 1-3), and the
// counting dots after "Please wait" and "Loading file data" with the wait cursor while the window
// waits.
class CMainStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    static constexpr int kPanes = 4;

    explicit CMainStatusBar(QWidget* parent);

    // Pane 0 is the status line, panes 1-3 the counters; null for any other index.
    QLabel* Pane(int index) const;
    void SetStatusText(const QString& text);
    // "Ready", and panes 1-3 as at start-up: "<name>: 0 (0 KB)".
    void ShowStartTexts();
    void ShowPleaseWait(bool on);
    void ShowLoadingFileData(bool on);
    // While the read's progress dialog shows, its Stop is there to be clicked: the loading dots
    // leave the arrow, not the wait cursor.
    void SetLoadingDialogShown(bool shown);
    void StopTimers();

private:
    void OnDotsTick(CStatusDots& dots, const char* textId, bool waitCursor);
    void ShowWaiting(bool on, CStatusDots& dots, QTimer& timer, const char* textId);

    std::array<QLabel*, kPanes> m_panes{};
    CStatusDots m_loadingDots;
    CStatusDots m_pleaseWaitDots;
    QTimer* m_loadingDotsTimer = nullptr;
    QTimer* m_pleaseWaitTimer = nullptr;
    bool m_loadingDialogShown = false;
};
