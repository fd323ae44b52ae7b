#pragma once

#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

#include "ui/kits/WorkerThread.h"
#include "ui/wizards/frame/WizardPage.h"
#include "ui/wizards/undelete/UndeleteJob.h"

class CRichTextLabel;
class CUndeleteWizardDlg;
class QLabel;
class QProgressBar;
class QTreeWidget;

// The undelete wizard's second page: runs the writer over every ticked file on a worker as soon as
// it is shown, shows the counts, sizes and time, and moves on to the result page by itself.
class CUWUndeletePage : public CWizardPage
{
    Q_OBJECT
public:
    explicit CUWUndeletePage(CUndeleteWizardDlg* wizard);
    ~CUWUndeletePage() override;

    int OnCreatePage() override;
    void OnSetActive() override;
    void UpdateTexts() override;
    int OnWizardFinish() override;
    void OnDestroyPage() override;

    QTreeWidget* List() const { return m_list; }
    QProgressBar* Bar() const { return m_bar; }
    // The worker ended by itself or was stopped.
    bool IsFinished() const { return m_finished; }

private:
    // One run: its job and when it began. Shared with the worker, which may outlive the page.
    struct Run
    {
        std::shared_ptr<IUndeleteJob> Job;
        std::chrono::steady_clock::time_point Start;
        std::atomic<bool> ShowPending{false};
    };

    void StartRun();
    void StopUndeleting();
    // Writes the run's counters into the rows and the bar (timer and worker alike).
    void OnUndeletingProgress();
    // The worker's end, carried out on the interface thread while the page still shows that run.
    void OnUndeletingFinished(const std::shared_ptr<Run>& run);
    void Layout();

    CUndeleteWizardDlg* m_undeleteWizard;
    CRichTextLabel* m_title = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer m_timer;
    CWorkerThread m_worker;
    std::shared_ptr<Run> m_run;
    bool m_finished = true;
    int m_lastPercent = -1;
};
