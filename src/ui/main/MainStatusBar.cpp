/*
 * Builds a status bar of four sunken plain-text panes and animates dots after a waiting text in
 * pane 0. "Please wait" and "Loading file data" each have their own timer and dot counter.
 * ShowWaiting resets the counter, writes the bare text, sets the wait cursor and starts the timer.
 * Each 200 ms tick then rewrites pane 0 with the text followed by the next count of dots. Turning
 * a wait off stops its timer, writes the ready text back and clears the wait cursor.
 */
#include "ui/main/MainStatusBar.h"

#include "ui/kits/QtText.h"
#include "ui/kits/WaitCursor.h"

#include <QLabel>
#include <QTimer>

namespace {

// Minimum widths of panes 0-3. The first three also take these as their maximum; the last grows
// from 200.
constexpr int kPaneWidths[] = {324, 200, 200, 200};
// Names for panes 1-3 in order: pane N uses entry N - 1.
constexpr const char* kCounterNames[] = {"mdDeleted", "mdToUndelete", "mdFiltered"};
// Milliseconds between dot ticks, shared by both timers.
constexpr int kDotsInterval = 200;

} // namespace

CMainStatusBar::CMainStatusBar(QWidget* parent)
    : QStatusBar(parent), m_loadingDotsTimer(new QTimer(this)), m_pleaseWaitTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("statusBar"));
    setSizeGripEnabled(true);
    for (int pane = 0; pane < kPanes; ++pane) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("statusPane%1").arg(pane));
        label->setFrameShape(QFrame::StyledPanel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(kPaneWidths[pane]);
        // The last pane takes the rest of the bar.
        const bool last = pane == kPanes - 1;
        // Only the last pane gets stretch 1 and no maximum, so it alone absorbs extra width.
        if (!last)
            label->setMaximumWidth(kPaneWidths[pane]);
        addWidget(label, last ? 1 : 0);
        m_panes[static_cast<size_t>(pane)] = label;
    }

    m_loadingDotsTimer->setObjectName(QStringLiteral("loadingDotsTimer"));
    m_pleaseWaitTimer->setObjectName(QStringLiteral("pleaseWaitTimer"));
    m_loadingDotsTimer->setInterval(kDotsInterval);
    m_pleaseWaitTimer->setInterval(kDotsInterval);
    connect(m_loadingDotsTimer, &QTimer::timeout, this,
            [this] { OnDotsTick(m_loadingDots, "mdLoadingFileData", !m_loadingDialogShown); });
    connect(m_pleaseWaitTimer, &QTimer::timeout, this,
            [this] { OnDotsTick(m_pleaseWaitDots, "mdPleaseWait", true); });
}

QLabel* CMainStatusBar::Pane(int index) const
{
    return index >= 0 && index < kPanes ? m_panes[static_cast<size_t>(index)] : nullptr;
}

void CMainStatusBar::SetStatusText(const QString& text)
{
    m_panes[0]->setText(text);
}

void CMainStatusBar::ShowStartTexts()
{
    SetStatusText(LanguageText("mdReady"));
    // A fixed program format with language texts as its arguments.
    for (int pane = 1; pane < kPanes; ++pane) {
        // Each counter pane reads "<counter name>: 0 (0 <KB text>)", with both texts taken from
        // the language.
        m_panes[static_cast<size_t>(pane)]->setText(
            QStringLiteral("%1: 0 (0 %2)").arg(LanguageText(kCounterNames[pane - 1]), LanguageText("mdKB")));
    }
}

void CMainStatusBar::OnDotsTick(CStatusDots& dots, const char* textId, bool waitCursor)
{
    // Tick runs 1 to 5 and then 0. A tick returning 3 gives the text plus "...", and the tick
    // after 5 gives the bare text.
    SetStatusText(LanguageText(textId) + QString(dots.Tick(), QLatin1Char('.')));
    SetWaitCursor(waitCursor);
}

void CMainStatusBar::ShowWaiting(bool on, CStatusDots& dots, QTimer& timer, const char* textId)
{
    // The counter is reset on both on and off, so each new wait starts again from one dot.
    dots.Reset();
    if (on) {
        SetStatusText(LanguageText(textId));
        SetWaitCursor(true);
        timer.start();
        return;
    }
    // The timer stops first, so no later tick writes dots over the ready text.
    timer.stop();
    SetStatusText(LanguageText("mdReady"));
    SetWaitCursor(false);
}

void CMainStatusBar::ShowPleaseWait(bool on)
{
    ShowWaiting(on, m_pleaseWaitDots, *m_pleaseWaitTimer, "mdPleaseWait");
}

void CMainStatusBar::ShowLoadingFileData(bool on)
{
    ShowWaiting(on, m_loadingDots, *m_loadingDotsTimer, "mdLoadingFileData");
}

void CMainStatusBar::SetLoadingDialogShown(bool shown)
{
    m_loadingDialogShown = shown;
}

void CMainStatusBar::StopTimers()
{
    // Only the timers stop; pane 0's text and the cursor stay as they are.
    m_loadingDotsTimer->stop();
    m_pleaseWaitTimer->stop();
}
