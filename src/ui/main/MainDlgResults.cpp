// The main window's search results: the sheet of result trees and the list in the work area, the
// filter's page, the preview of the list's selected file, the search wizard's reports, the status
// counters and the please-wait state of a check click.
#include "ui/main/MainDlg.h"

#include "engine/ResultSet.h"
#include "formats/FileTypes.h"
#include "ui/kits/UseShGetFileInfo.h"
#include "ui/main/MainStatusBar.h"
#include "ui/main/MainToolBar.h"
#include "ui/main/MainWorkArea.h"
#include "ui/main/PreviewController.h"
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
    // The system's icons live as long as the results ask for them.
    auto icons = std::make_shared<CUseShGetFileInfo>();
    environment.IconIndex = [icons, byExtension = CMainResults::Environment::IconIndexByExtension(*icons)](
                                const FoundItem& item) { return byExtension(item); };
    m_results = new CMainResults(std::move(environment), this);
    m_workArea->SetResultsSheet(m_results->Sheet());
    m_workArea->SetResultList(m_results->List());
    connect(m_results, &CMainResults::statusCountersChanged, this, &CMainDlg::UpdateStatusCounters);
    connect(m_results, &CMainResults::pleaseWait, this, &CMainDlg::OnPleaseWait);
    connect(m_results, &CMainResults::searchForDeletedFiles, this, &CMainDlg::OnSearchForDeletedFiles);
    connect(m_results, &CMainResults::undeleteSelectedFiles, this,
            [this] { m_toolBar->Command(CMainToolBar::ID_UNDELETE_SELECTED_FILES)->trigger(); });
    connect(this, &CMainDlg::stoppingWorkers, m_results, &CMainResults::StopWorkers);
    connect(this, &CMainDlg::releasingResults, m_results, &CMainResults::ReleaseResults);
    IsCheckPropagationRunning = [this] { return m_results->IsCheckBusy(); };
    m_preview = new CPreviewController(*this, *m_statusBar,
                                       [this](QWidget* sheet) { m_workArea->SetPreviewSheet(sheet); });
    InstallPreview(*m_results);
    // After the results' workers: the preview's read ends last.
    connect(this, &CMainDlg::stoppingWorkers, m_preview, &CPreviewController::Stop);

    // The filter's page, the third of the results sheet.
    m_filterPage = new CFoldersFilterPage(*m_results, m_runs, theResultCounters, ResultTreeTexts::Program(),
                                          theFileTypes.GetLastGroupIndex() + 1);
    m_filterPage->setObjectName(QStringLiteral("filterPage"));
    connect(this, &CMainDlg::languageApplied, m_filterPage, &CFoldersFilterPage::UpdateTexts);
    // The link can turn the filter on once a run has ended.
    connect(m_results, &CMainResults::statusCountersChanged, m_filterPage, &CFoldersFilterPage::UpdateLink);
}

void CMainDlg::InstallPreview(CMainResults& results, CFileDataReader::ReadFunction read)
{
    m_preview->Install(results, std::move(read));
}

void CMainDlg::UpdateStatusCounters()
{
    for (int pane = 1; pane <= 3; ++pane)
        m_statusBar->Pane(pane)->setText(m_results->StatusCounterText(pane));
}

void CMainDlg::OnPleaseWait(bool on)
{
    // The window takes no input while a check click is applied.
    setEnabled(!on);
    m_statusBar->ShowPleaseWait(on);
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
