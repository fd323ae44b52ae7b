#include "ui/wizards/disks/ProgressBarDlg.h"

#include "ui/kits/CustomProgressCtrl.h"
#include "ui/kits/QtText.h"
#include "ui/kits/RichTextLabel.h"
#include "ui/kits/UiCall.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CProgressReporter::CProgressReporter(CProgressBarDlg* dialog, std::shared_ptr<const CWorkerState> state,
                                     std::shared_ptr<ProgressBarRun> run)
    : m_dialog(dialog), m_state(std::move(state)), m_run(std::move(run))
{
}

void CProgressReporter::SetCaption(const QString& caption)
{
    CProgressBarDlg* dialog = m_dialog;
    uiCall(
        dialog, m_state, [dialog, caption] { dialog->setWindowTitle(caption); }, UiCallMode::Posted);
}

void CProgressReporter::SetText(const QString& html)
{
    CProgressBarDlg* dialog = m_dialog;
    uiCall(
        dialog, m_state, [dialog, html] { dialog->Text()->SetHtml(html); }, UiCallMode::Posted);
}

void CProgressReporter::SetPercent(int percent)
{
    CProgressBarDlg* dialog = m_dialog;
    uiCall(
        dialog, m_state, [dialog, percent] { dialog->Bar()->setValue(percent); }, UiCallMode::Posted);
}

CProgressBarDlg::CProgressBarDlg(QWidget* parent, WorkerFunction worker)
    : QDialog(parent), m_worker(std::move(worker)), m_run(std::make_shared<ProgressBarRun>())
{
    auto* layout = new QVBoxLayout(this);
    m_text = new CRichTextLabel(this);
    m_bar = new CCustomProgressCtrl(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_cancel = new QPushButton(LanguageText("pbdCancel"), this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(480);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressBarDlg::reject);
}

CProgressBarDlg::~CProgressBarDlg()
{
    StopWorkerNow();
}

void CProgressBarDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        StartWorker();
    }
}

void CProgressBarDlg::StartWorker()
{
    // The run's flags are cleared before its thread exists, so a Cancel at once is never lost.
    m_run->StopFlag = 0;
    std::shared_ptr<ProgressBarRun> run = m_run;
    WorkerFunction worker = m_worker;
    m_thread.Start([this, run, worker](const std::shared_ptr<const CWorkerState>& state) {
        CProgressReporter reporter(this, state, run);
        run->Result = worker(reporter);
        if (run->StopFlag != 0) {
            run->StoppedMarker = 1;
        } else {
            uiCall(
                this, state, [this] { done(QDialog::Accepted); }, UiCallMode::Posted);
        }
    });
}

void CProgressBarDlg::StopWorkerNow()
{
    std::shared_ptr<ProgressBarRun> run = m_run;
    WorkerStopOptions options;
    options.SetStopFlag = [run] { run->StopFlag = 1; };
    // A copy inside a slow read of its disk is at work, not hung: it reaches its next flag test once
    // the read is in, and what it then holds is what the caller tells. Left, it went on writing after
    // the caller had told how much the image held.
    options.KeepsWorking = [reads = std::make_shared<CSourceReadWatch>()] { return reads->IsReading(); };
    options.ResetLogIndent = false;
    StopWorker(m_thread, options);
}

void CProgressBarDlg::reject()
{
    StopWorkerNow();
    QDialog::reject();
}
