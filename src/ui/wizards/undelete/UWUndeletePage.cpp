/*
 * The undelete wizard's running page: each activation starts one job on a worker thread, and the
 * page moves on to the result page by itself when the job ends. A Run object holds the job, its
 * start time and a pending-refresh flag. It is shared between the page and the worker, and m_run
 * marks which run the page currently shows. The rows and bar are refreshed two ways: by a 500 ms
 * timer, and by refreshes the worker posts at most ten times a second. A job that ends by itself
 * posts OnUndeletingFinished, which stores the outcome and advances. StopUndeleting instead sets
 * the cancel flag, waits for the worker and stores the outcome without advancing.
 */
#include "ui/wizards/undelete/UWUndeletePage.h"

#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>

#include "ui/kits/CustomProgressCtrl.h"
#include "ui/kits/ListCtrlEx.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/kits/UiCall.h"
#include "ui/wizards/frame/DialogUnits.h"
#include "ui/wizards/undelete/UndeleteProgressRows.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

using namespace ondrevo::undelete;

namespace {

// Builds the result page's outcome from the job's counters and lists. The whole-file count is the
// job's FilesDone.
RecoveryOutcome OutcomeOf(IUndeleteJob& job)
{
    RecoveryOutcome outcome;
    const UndeleteProgress& progress = job.Progress();
    outcome.FilesWhole = progress.FilesDone;
    outcome.FilesFailed = progress.FilesFailed;
    outcome.FilesWithHoles = job.FilesWithHoles();
    outcome.FilesWrittenShort = job.FilesWrittenShort();
    return outcome;
}

} // namespace

CUWUndeletePage::CUWUndeletePage(CUndeleteWizardDlg* wizard)
    : CWizardPage(CUndeleteWizardDlg::kUndeletePageId), m_undeleteWizard(wizard)
{
    // The timer keeps the time and bytes moving during a long file, when the worker posts nothing.
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &CUWUndeletePage::OnUndeletingProgress);
}

CUWUndeletePage::~CUWUndeletePage()
{
    StopUndeleting();
}

int CUWUndeletePage::OnCreatePage()
{
    const DialogUnits units(fontMetrics());
    resize(units.Size(352, 182));
    const int left = units.X(7);
    m_title = new CRichTextLabel(this);
    m_title->setGeometry(left, 0, units.X(338), units.Y(20));
    // Two columns: a row's name and its value. UpdateTexts fills the rows.
    m_rows = new QStandardItemModel(0, 2, this);
    m_list = new CListCtrlEx(this);
    m_list->setModel(m_rows);
    m_list->SetColumnBkColor(0, QColor(0xF0, 0xF0, 0xF0));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 150);
    m_list->setGeometry(left, 0, units.X(220), units.Y(60));
    m_label = new QLabel(this);
    m_label->setGeometry(left, 0, units.X(220), units.Y(8));
    m_bar = new CCustomProgressCtrl(this);
    m_bar->SetPos(0);
    m_bar->setGeometry(left, 0, units.X(338), units.Y(12));
    // Everything stays hidden until UpdateTexts has filled the texts and placed the widgets.
    for (QWidget* widget : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_list),
                            static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_bar)})
        widget->hide();
    return 1;
}

void CUWUndeletePage::OnSetActive()
{
    if (AreTextsStale())
        UpdateTexts();
    // Next stays off. The page advances itself through OnNext when the run ends.
    GetWizard()->EnableNextButton(false);
    GetWizard()->EnableOptionsButton(false);
    StartRun();
}

void CUWUndeletePage::StartRun()
{
    const UndeleteSelection& selection = m_undeleteWizard->Selection();
    auto run = std::make_shared<Run>();
    run->Job = selection.MakeJob ? selection.MakeJob() : nullptr;
    // Without a factory or a job, nothing starts. m_finished keeps its earlier value and the page
    // waits.
    if (!run->Job)
        return;
    run->Start = std::chrono::steady_clock::now();
    // m_run is set before the worker starts, so the worker's first posted refresh already matches
    // page->m_run.
    m_run = run;
    m_finished = false;
    m_lastPercent = -1;
    m_bar->SetPos(0);
    m_timer.start();
    const uint32_t files = selection.FilesToUndelete;
    const uint64_t bytes = selection.BytesToUndelete;
    // The guarded pointer lets calls queued for the interface thread see that the page is gone.
    QPointer<CUWUndeletePage> page(this);
    m_worker.Start([run, files, bytes, page](const std::shared_ptr<const CWorkerState>& state) {
        // Rows follow the files without holding the writer up: one queued refresh at a time, at
        // most ten a second (the timer covers long files).
        auto lastPost = std::chrono::steady_clock::time_point();
        // The lambda is mutable, so lastPost keeps its value between calls on the worker thread.
        // For example, calls at 0, 50 and 120 ms: the first posts, 50 is too soon, and 120 posts
        // only if the first refresh has already cleared ShowPending.
        const auto onProgress = [run, page, state, lastPost]() mutable {
            const auto now = std::chrono::steady_clock::now();
            if (now - lastPost < std::chrono::milliseconds(100) || run->ShowPending.exchange(true))
                return;
            lastPost = now;
            uiCall(
                page, state,
                [run, page] {
                    // The flag is cleared before refreshing, so the worker may queue the next
                    // refresh while this one runs.
                    run->ShowPending = false;
                    // A refresh meant for an older run, after a restart, is dropped.
                    if (page && page->m_run == run)
                        page->OnUndeletingProgress();
                },
                UiCallMode::Posted);
        };
        run->Job->Run(onProgress, files, bytes);
        // A cancelled run posts no finish. StopUndeleting records its outcome instead.
        if (run->Job->Progress().Cancel != 0) {
            run->Job->Progress().Stopped = 1;
            return;
        }
        uiCall(page, state, [run, page] {
            if (page)
                page->OnUndeletingFinished(run);
        });
    });
}

void CUWUndeletePage::OnUndeletingFinished(const std::shared_ptr<Run>& run)
{
    // A run that is being stopped ends with the wizard, not on the result page.
    if (run != m_run || m_finished || m_stopping || !IsActive())
        return;
    // m_finished is set first, so any further finish is ignored. One last refresh shows the final
    // counts before the outcome is stored and the wizard moves on.
    m_finished = true;
    m_timer.stop();
    OnUndeletingProgress();
    m_undeleteWizard->SetOutcome(OutcomeOf(*run->Job));
    GetWizard()->EnableBackButton(false);
    GetWizard()->OnNext();
}

void CUWUndeletePage::StopUndeleting()
{
    // m_finished is true from construction and after any end. It turns false only in StartRun
    // after m_run is set, so m_run is never empty past this point.
    if (m_finished)
        return;
    const std::shared_ptr<Run> run = m_run;
    // While StopWorker waits, m_stopping makes OnUndeletingFinished ignore a finish that arrives.
    m_stopping = true;
    StopWorker(m_worker, {.SetStopFlag = [run] { run->Job->Progress().Cancel = 1; },
                          .StoppedLogLine = "Undeleting thread stopped",
                          .TerminatedLogLine = "Undeleting thread terminated"});
    m_stopping = false;
    m_timer.stop();
    m_finished = true;
    // The outcome holds what the job had done when it stopped.
    if (run)
        m_undeleteWizard->SetOutcome(OutcomeOf(*run->Job));
}

int CUWUndeletePage::OnWizardFinish()
{
    // Finish on this page only stops the run. Back and Close are off during the wait and come back
    // after it, and -1 keeps the wizard from finishing.
    CWizardDialog* wizard = GetWizard();
    wizard->EnableBackButton(false);
    wizard->EnableCloseButton(false);
    StopUndeleting();
    wizard->EnableBackButton(true);
    wizard->EnableCloseButton(true);
    return -1;
}

void CUWUndeletePage::OnDestroyPage()
{
    StopUndeleting();
}

void CUWUndeletePage::UpdateTexts()
{
    CWizardPage::UpdateTexts();
    // Called before OnCreatePage as well. Nothing exists to fill then.
    if (!m_list)
        return;
    setUpdatesEnabled(false);
    m_title->SetHtml(QStringLiteral("<font face=\"Arial\" size=\"4\" color=\"#000000\"><b>%1</b></font>")
                         .arg(LanguageText("uwupPleaseWaitWhileFilesWillBeUndeleted").toHtmlEscaped()));
    // Rows are rebuilt in the current language with "0" values, one per key. OnUndeletingProgress
    // writes values only while the row count still equals the key count.
    m_rows->setRowCount(0);
    for (const char* key : kUndeleteRowKeys) {
        auto* value = new QStandardItem(QStringLiteral("0"));
        m_rows->appendRow({new QStandardItem(LanguageText(key)), value});
    }
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    m_label->setText(LanguageText("uwupUndeletingFiles"));
    Layout();
    for (QWidget* widget : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_list),
                            static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_bar)})
        widget->show();
    setUpdatesEnabled(true);
    update();
}

void CUWUndeletePage::Layout()
{
    const int titleHeight = m_title->heightForWidth(m_title->width());
    // Uses the first row's height, or the font height when the list gives none.
    const int rowHeight = m_list->sizeHintForRow(0) > 0 ? m_list->sizeHintForRow(0) : fontMetrics().height();
    // The list is made just tall enough for all rows, for example 5 rows of 16 pixels with a
    // 1-pixel frame give 80 + 3 + 2 = 85.
    const int listHeight = rowHeight * m_rows->rowCount() + 3 + 2 * m_list->frameWidth();
    const int labelHeight = m_label->height();
    const int barHeight = m_bar->height();
    const int block = titleHeight + 5 + listHeight + 10 + labelHeight + 2 + barHeight + 10;
    // The whole block of title, list, label and bar is centred vertically in the page.
    int y = (height() - block) / 2;
    const int left = m_title->x();
    m_title->setGeometry(left, y, m_title->width(), titleHeight);
    y += titleHeight + 5;
    m_list->setGeometry(left, y, m_list->width(), listHeight);
    y += listHeight + 10;
    m_label->move(left, y);
    y += labelHeight + 2;
    m_bar->move(left, y);
}

QString CUWUndeletePage::RowValue(int row) const
{
    const QStandardItem* item = m_rows ? m_rows->item(row, 1) : nullptr;
    return item ? item->text() : QString();
}

void CUWUndeletePage::OnUndeletingProgress()
{
    // Nothing is shown before a run starts, before the rows exist, or when the rows do not match
    // the value count.
    if (!m_run || !m_rows || m_rows->rowCount() != static_cast<int>(kUndeleteRowKeys.size()))
        return;
    const UndeleteProgress& progress = m_run->Job->Progress();
    // Once cancel is set, the counters are left as last shown.
    if (progress.Cancel != 0)
        return;
    UndeleteSnapshot snapshot;
    snapshot.FilesToDo = progress.FilesToDo;
    snapshot.BytesToDo = progress.BytesToDo;
    snapshot.FilesDone = progress.FilesDone;
    snapshot.BytesDone = progress.BytesDone;
    // Whole seconds since StartRun took the start time.
    snapshot.ElapsedSeconds = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_run->Start)
            .count());
    const auto values = UndeleteRowValues(snapshot);
    for (size_t row = 0; row < values.size(); ++row) {
        QStandardItem* item = m_rows->item(static_cast<int>(row), 1);
        const QString text = QStringFromWide(values[row]);
        // Only changed texts are set, which spares repaints on every timer tick.
        if (item->text() != text)
            item->setText(text);
    }
    const int percent = UndeletePercent(snapshot.FilesDone, snapshot.FilesToDo);
    // The bar moves only when the whole percent changes.
    if (percent != m_lastPercent) {
        m_bar->SetPos(percent);
        m_lastPercent = percent;
    }
    // Values grow as the run goes on, so column 1 is widened to fit them.
    m_list->resizeColumnToContents(1);
}
