/*
 * Shows a filtering run's progress in a modal dialog and drives the worker that performs it. The
 * first show starts the worker, which calls RunFiltering with copies of the runs, the options and
 * the shared progress, and sends each placement call to the interface thread through uiCall. A 300
 * ms timer reads the atomic counters into the three rows and the bar. A completed run posts
 * OnWorkerDone, which refreshes once more and accepts; Stop, Esc and the close box go through
 * OnStop, which stops the worker and calls the stop callback. m_closing lets only the first of
 * these two act.
 */
#include "ui/main/filter/FilteringDlg.h"

#include "engine/ResultSet.h"
#include "foundation/DisplayTexts.h"
#include "platform/Clock.h"
#include "ui/kits/CustomProgressCtrl.h"
#include "ui/kits/ListCtrlEx.h"
#include "ui/kits/QtText.h"
#include "ui/kits/UiCall.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <thread>

namespace {

constexpr int kTimerMilliseconds = 300;

// The number as text with its digit groups, as the count rows show it.
QString Grouped(uint32_t number)
{
    std::wstring text;
    FormatNumberGroups32(number, text);
    return QStringFromWide(text);
}

} // namespace

CFilteringDlg::CFilteringDlg(std::vector<std::shared_ptr<ResultSet>> runs, const FilterOptions& options,
                             IFilterPlacement& placement, std::function<void()> onStopped, QWidget* parent)
    : QDialog(parent), m_runs(std::move(runs)), m_options(options), m_placement(placement),
      m_onStopped(std::move(onStopped))
{
    setWindowTitle(LanguageText("fdFilteringSearchResults"));
    m_sentence =
        new QLabel(QStringLiteral("<font face=\"Arial\" color=\"#000000\"><b>%1</b></font>")
                       .arg(LanguageText("fdPleaseWaitWhileSearchResultsWillBeFiltered").toHtmlEscaped()));
    m_sentence->setTextFormat(Qt::RichText);
    m_sentence->setWordWrap(true);

    // Column 0 holds the labels and column 1 the values; the values start at "0" so the rows have
    // their height before the first refresh.
    m_rows = new QStandardItemModel(3, 2, this);
    const QString labels[] = {LanguageText("fdFilteredDeletedFiles"), LanguageText("fdTotalDeletedFiles"),
                              LanguageText("fdTimeElapsed")};
    for (int row = 0; row < 3; ++row) {
        m_rows->setItem(row, 0, new QStandardItem(labels[row]));
        m_rows->setItem(row, 1, new QStandardItem(QStringLiteral("0")));
    }
    m_list = new CListCtrlEx;
    m_list->setModel(m_rows);
    m_list->header()->hide();
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 150);
    m_list->SetColumnBkColor(0, QColor(0xF0, 0xF0, 0xF0));
    m_list->resizeColumnToContents(0);
    // The height is fixed at exactly three rows plus the frame, so the list neither scrolls nor
    // leaves blank space below the rows.
    m_list->setFixedHeight(m_list->sizeHintForRow(0) * 3 + 2 * m_list->frameWidth() + 2);

    m_completed = new QLabel(LanguageText("fdCompleted"));
    m_bar = new CCustomProgressCtrl;
    m_bar->setRange(0, 100);
    m_bar->SetPos(0);
    m_stop = new QPushButton(LanguageText("fdStop"));
    connect(m_stop, &QPushButton::clicked, this, &CFilteringDlg::OnStop);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sentence);
    layout->addWidget(m_list);
    layout->addWidget(m_completed);
    layout->addWidget(m_bar);
    layout->addLayout(bottom);
    setMinimumWidth(360);

    // The timer is only set up here; Start starts it after the start time is taken, so Refresh
    // never times from zero.
    m_timer.setInterval(kTimerMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &CFilteringDlg::Refresh);
}

CFilteringDlg::~CFilteringDlg()
{
    // The worker posts its last call just before it returns; a dialog torn down without a stop tells
    // it to end. It owns what it touches; if it does not end, it is left to end on its own.
    if (!m_worker.IsFinished()) {
        // m_progress is shared with the worker, which holds its own copy of the pointer, so the
        // flag outlives this dialog.
        m_progress->Stop = true;
        WaitForWorkerEnd(m_worker, std::chrono::milliseconds(1500));
    }
}

void CFilteringDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent can come more than once; the run starts on the first show only.
    if (!m_started)
        Start();
}

void CFilteringDlg::Start()
{
    m_started = true;
    m_startMilliseconds = ondrevo::platform::MonotonicMilliseconds();
    uint64_t total = 0;
    for (const auto& run : m_runs)
        total += run->Count();
    // The total is clamped to the counter's range: more than UINT32_MAX items show as UINT32_MAX.
    m_progress->Total = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    m_timer.start();

    // The worker gets copies of the runs, the options and the progress pointer, so it never reads
    // these members; this is used only as the target of uiCall.
    m_worker.Start([this, runs = m_runs, options = m_options, progress = m_progress,
                    placement = &m_placement](const std::shared_ptr<const CWorkerState>& state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool stopped =
            RunFiltering(runs, options, *progress, *placement, [this, &state](std::function<void()> f) {
                return uiCall(this, state, std::move(f));
            });
        // Only a completed run reports here; a stopped run is closed by OnStop.
        if (!stopped)
            uiCall(
                this, state, [this] { OnWorkerDone(false); }, UiCallMode::Posted);
    });
}

void CFilteringDlg::OnWorkerDone(bool stopped)
{
    // OnStop may already have closed the dialog.
    if (m_closing)
        return;
    m_closing = true;
    m_timer.stop();
    // A last refresh, so the rows show the final counts before the dialog closes.
    Refresh();
    if (!stopped)
        accept();
}

void CFilteringDlg::OnStop()
{
    if (m_closing)
        return;
    StopWorker(m_worker, {.SetStopFlag = [progress = m_progress] { progress->Stop = true; },
                          .StoppedLogLine = "Filtering thread stopped",
                          .TerminatedLogLine = "Filtering thread terminated"});
    // The run may have completed while the stop waited.
    if (m_closing)
        return;
    m_closing = true;
    m_timer.stop();
    // The page's callback empties the tree and turns the filter off.
    if (m_onStopped)
        m_onStopped();
    // QDialog::reject itself, since this class's reject would come back to OnStop.
    QDialog::reject();
}

void CFilteringDlg::reject()
{
    // Esc and the close box act as Stop: the worker never outlives the run it reports to.
    OnStop();
}

QString CFilteringDlg::RowValue(int row) const
{
    // Row 0 is filtered, 1 total, 2 elapsed; column 1 holds the value.
    return m_rows->item(row, 1)->text();
}

void CFilteringDlg::Refresh()
{
    // A row is rewritten, and the value column resized, only when its value changed, so most ticks
    // touch nothing.
    bool changed = false;
    const uint32_t filtered = m_progress->Filtered.load();
    if (filtered != m_shownFiltered) {
        m_shownFiltered = filtered;
        m_rows->item(0, 1)->setText(Grouped(filtered));
        changed = true;
    }
    const uint32_t total = m_progress->Total.load();
    if (total != m_shownTotal) {
        m_shownTotal = total;
        m_rows->item(1, 1)->setText(Grouped(total));
        changed = true;
    }
    // Whole seconds: 2500 ms gives 2, so the row changes once a second.
    const qint64 elapsed = (ondrevo::platform::MonotonicMilliseconds() - m_startMilliseconds) / 1000;
    // Before Start the start time is 0, and the difference would be meaningless.
    if (m_started && elapsed != m_shownElapsed) {
        m_shownElapsed = elapsed;
        std::wstring text;
        FormatTimeSpan(static_cast<uint64_t>(elapsed), text);
        m_rows->item(2, 1)->setText(QStringFromWide(text));
        changed = true;
    }
    if (changed)
        m_list->resizeColumnToContents(1);
    // m_shownPercent starts at -1, so the first refresh always sets the bar.
    const int percent = m_progress->Percent();
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        m_bar->SetPos(percent);
    }
}
