#pragma once

#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>

#include "ui/kits/WorkerThread.h"
#include "ui/wizards/frame/WizardPage.h"
#include "ui/wizards/undelete/UndeleteJob.h"

class CCustomProgressCtrl;
class CListCtrlEx;
class CRichTextLabel;
class CUndeleteWizardDlg;
class QLabel;
class QStandardItemModel;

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

    CListCtrlEx* List() const { return m_list; }
    CCustomProgressCtrl* Bar() const { return m_bar; }
    // Column 1 of a row: the value shown beside its name.
    QString RowValue(int row) const;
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
    CListCtrlEx* m_list = nullptr;
    QStandardItemModel* m_rows = nullptr;
    QLabel* m_label = nullptr;
    CCustomProgressCtrl* m_bar = nullptr;
    QTimer m_timer;
    CWorkerThread m_worker;
    std::shared_ptr<Run> m_run;
    bool m_finished = true;
    bool m_stopping = false;
    int m_lastPercent = -1;
};
