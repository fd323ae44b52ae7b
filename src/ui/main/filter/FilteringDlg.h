#pragma once

#include "ui/kits/WorkerThread.h"
#include "ui/main/filter/FilteringRun.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class CCustomProgressCtrl;
class CListCtrlEx;
class QLabel;
class QPushButton;
class QStandardItemModel;

// The progress of a filtering run: a worker tests every found item and the page places the matching
// files, while this modal dialog shows the counts, the time and the percentage. It ends by itself when
// the run is complete. Stop, Esc and the close box stop the run; the page then hears OnStopped,
// whether the worker ended in time or was left to end on its own.
class CFilteringDlg : public QDialog
{
    Q_OBJECT

public:
    CFilteringDlg(std::vector<std::shared_ptr<ResultSet>> runs, const FilterOptions& options,
                  IFilterPlacement& placement, std::function<void()> onStopped, QWidget* parent = nullptr);
    ~CFilteringDlg() override;

    const FilteringProgress& Progress() const { return *m_progress; }
    // The three rows' values as shown: filtered, total, elapsed.
    QString RowValue(int row) const;
    int ShownPercent() const { return m_shownPercent; }
    // What the 300 ms timer does, also callable at once.
    void Refresh();

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Start();
    void OnStop();
    void OnWorkerDone(bool stopped);

    std::vector<std::shared_ptr<ResultSet>> m_runs;
    FilterOptions m_options;
    IFilterPlacement& m_placement;
    std::function<void()> m_onStopped;
    std::shared_ptr<FilteringProgress> m_progress = std::make_shared<FilteringProgress>();
    CWorkerThread m_worker;
    QTimer m_timer;
    qint64 m_startMilliseconds = 0;
    bool m_started = false;
    bool m_closing = false;

    uint32_t m_shownFiltered = 0;
    uint32_t m_shownTotal = 0;
    qint64 m_shownElapsed = 0;
    int m_shownPercent = -1;

    QLabel* m_sentence = nullptr;
    CListCtrlEx* m_list = nullptr;
    QStandardItemModel* m_rows = nullptr;
    QLabel* m_completed = nullptr;
    CCustomProgressCtrl* m_bar = nullptr;
    QPushButton* m_stop = nullptr;
};
