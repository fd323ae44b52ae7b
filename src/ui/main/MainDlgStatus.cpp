// The status bar: the status line, the counters' first texts, and the dots while the window waits.
#include "ui/main/MainDlg.h"

#include "ui/kits/QtText.h"
#include "ui/kits/WaitCursor.h"
#include "ui/main/preview/reading/FileDataProgressDlg.h"

#include <QLabel>
#include <QStatusBar>

namespace {

constexpr int kPaneWidths[] = {324, 200, 200, 200};
constexpr const char* kCounterNames[] = {"mdDeleted", "mdToUndelete", "mdFiltered"};

} // namespace

void CMainDlg::CreateStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(true);
    for (int pane = 0; pane < kStatusPanes; ++pane) {
        auto* label = new QLabel(m_statusBar);
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(kPaneWidths[pane]);
        // The last pane takes the rest of the bar.
        const bool last = pane == kStatusPanes - 1;
        if (!last)
            label->setMaximumWidth(kPaneWidths[pane]);
        m_statusBar->addWidget(label, last ? 1 : 0);
        m_statusPanes[static_cast<size_t>(pane)] = label;
    }
}

QLabel* CMainDlg::StatusPane(int index) const
{
    return index >= 0 && index < kStatusPanes ? m_statusPanes[static_cast<size_t>(index)] : nullptr;
}

void CMainDlg::SetStatusText(const QString& text)
{
    m_statusPanes[0]->setText(text);
}

void CMainDlg::ShowInitialCounters()
{
    // A fixed program format with language texts as its arguments.
    for (int pane = 1; pane < kStatusPanes; ++pane) {
        m_statusPanes[static_cast<size_t>(pane)]->setText(
            QStringLiteral("%1: 0 (0 %2)").arg(LanguageText(kCounterNames[pane - 1]), LanguageText("mdKB")));
    }
}

void CMainDlg::OnDotsTick(CStatusDots& dots, const char* textId, bool waitCursor)
{
    SetStatusText(LanguageText(textId) + QString(dots.Tick(), QLatin1Char('.')));
    SetWaitCursor(waitCursor);
}

void CMainDlg::OnLoadingDotsTick()
{
    // The progress dialog's Stop is there to be clicked: the arrow, not the wait cursor.
    OnDotsTick(m_loadingDots, "mdLoadingFileData", !m_loadingDialog);
}

void CMainDlg::ShowWaiting(bool on, CStatusDots& dots, QTimer& timer, const char* textId)
{
    dots.Reset();
    if (on) {
        SetStatusText(LanguageText(textId));
        SetWaitCursor(true);
        timer.start();
        return;
    }
    timer.stop();
    SetStatusText(LanguageText("mdReady"));
    SetWaitCursor(false);
}

void CMainDlg::OnPleaseWait(bool on)
{
    // The window takes no input while a check click is applied.
    setEnabled(!on);
    ShowWaiting(on, m_pleaseWaitDots, m_pleaseWaitTimer, "mdPleaseWait");
}

void CMainDlg::OnLoadingFileData(bool on)
{
    ShowWaiting(on, m_loadingDots, m_loadingDotsTimer, "mdLoadingFileData");
}
