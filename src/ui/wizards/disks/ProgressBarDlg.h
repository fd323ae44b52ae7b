#pragma once

#include "ui/kits/WorkerThread.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class CRichTextLabel;
class CProgressBarDlg;
class QProgressBar;
class QPushButton;

// What a worker of the progress dialog shares with it for one run. The worker holds it by shared
// ownership, so an abandoned worker never touches a flag of a later run.
struct ProgressBarRun
{
    std::atomic<int32_t> StopFlag{0};
    std::atomic<int32_t> StoppedMarker{0};
    std::atomic<int> Result{0};
};

// The worker's way to the dialog: every call is queued to the interface thread, and does nothing
// once the dialog is gone or the worker was abandoned.
class CProgressReporter
{
public:
    CProgressReporter(CProgressBarDlg* dialog, std::shared_ptr<const CWorkerState> state,
                      std::shared_ptr<ProgressBarRun> run);

    void SetCaption(const QString& caption);
    void SetText(const QString& html);
    void SetPercent(int percent);
    const std::atomic<int32_t>& StopFlag() const { return m_run->StopFlag; }

private:
    CProgressBarDlg* m_dialog;
    std::shared_ptr<const CWorkerState> m_state;
    std::shared_ptr<ProgressBarRun> m_run;
};

// A small modal dialog that runs one worker on a thread of its own, shows its text and percent,
// offers Cancel, and closes by itself when the worker returns. Cancel and the close box stop the
// worker by the stop protocol (without log lines) and end the dialog.
class CProgressBarDlg : public QDialog
{
    Q_OBJECT
public:
    // The worker's result is kept for the caller.
    using WorkerFunction = std::function<int(CProgressReporter& reporter)>;

    CProgressBarDlg(QWidget* parent, WorkerFunction worker);
    ~CProgressBarDlg() override;

    void reject() override;

    int WorkerResult() const { return m_run->Result; }
    bool WasStopped() const { return m_run->StoppedMarker != 0; }
    std::shared_ptr<ProgressBarRun> Run() const { return m_run; }

    CRichTextLabel* Text() const { return m_text; }
    QProgressBar* Bar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartWorker();
    void StopWorkerNow();

    WorkerFunction m_worker;
    std::shared_ptr<ProgressBarRun> m_run;
    CWorkerThread m_thread;
    bool m_started = false;
    CRichTextLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};
