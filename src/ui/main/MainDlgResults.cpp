// The main window's search results: the sheet of result trees and the list in the work area, the
// search wizard's reports, the status counters and the please-wait state of a check click.
#include "ui/main/MainDlg.h"

#include "engine/ResultSet.h"
#include "ui/main/filter/FoldersFilterPage.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/results/MainResults.h"
#include "ui/main/results/ResultListView.h"

#include <QAction>
#include <QLabel>
#include <QTabWidget>

void CMainDlg::CreateResults()
{
    CMainResults::Environment environment = CMainResults::Environment::Program();
    environment.Runs = &m_runs;
    environment.IconIndex = CMainResults::Environment::IconIndexByExtension(m_systemIcons);
    m_results = new CMainResults(std::move(environment), this);
    SetResultsSheet(m_results->Sheet());
    SetResultList(m_results->List());
    connect(m_results, &CMainResults::statusCountersChanged, this, &CMainDlg::UpdateStatusCounters);
    connect(m_results, &CMainResults::pleaseWait, this, &CMainDlg::OnPleaseWait);
    connect(m_results, &CMainResults::searchForDeletedFiles, this, &CMainDlg::OnSearchForDeletedFiles);
    connect(m_results, &CMainResults::undeleteSelectedFiles, this,
            [this] { Command(ID_UNDELETE_SELECTED_FILES)->trigger(); });
    connect(this, &CMainDlg::stoppingWorkers, m_results, &CMainResults::StopWorkers);
    connect(this, &CMainDlg::releasingResults, m_results, &CMainResults::ReleaseResults);
    IsCheckPropagationRunning = [this] { return m_results->IsCheckBusy(); };
    InstallPreview(*m_results);
}

void CMainDlg::UpdateStatusCounters()
{
    for (int pane = 1; pane <= 3; ++pane)
        StatusPane(pane)->setText(m_results->StatusCounterText(pane));
}

void CMainDlg::OnSearchBegin(const std::shared_ptr<ResultSet>& run)
{
    // A new search empties the Filter tree and turns the filter off.
    m_filterPage->OnFilterStopped();
    m_results->OnSearchBegin(run);
}

void CMainDlg::OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count)
{
    m_results->OnFilesFound(run, count);
}

void CMainDlg::OnSearchEnd(const std::shared_ptr<ResultSet>& run)
{
    m_results->OnSearchEnd(run);
}

void CMainDlg::OnSearchCancelled()
{
    m_results->OnSearchCancelled();
    m_filterPage->UpdateTexts();
}

bool CMainDlg::IsResultsReady() const
{
    return m_results->IsResultsReady();
}

void CMainDlg::SetResultsReady(bool ready)
{
    m_results->SetResultsReady(ready);
}
