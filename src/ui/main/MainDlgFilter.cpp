// The results filter's page: the third page of the results sheet, over the window's results.
#include "ui/main/MainDlg.h"

#include "formats/FileTypes.h"
#include "ui/main/filter/FoldersFilterPage.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/results/MainResults.h"

void CMainDlg::CreateFilterPage()
{
    m_filterPage = new CFoldersFilterPage(*m_results, m_runs, theResultCounters, ResultTreeTexts::Program(),
                                          theFileTypes.GetLastGroupIndex() + 1);
    connect(this, &CMainDlg::languageApplied, m_filterPage, &CFoldersFilterPage::UpdateTexts);
    // The link can turn the filter on once a run has ended.
    connect(m_results, &CMainResults::statusCountersChanged, m_filterPage, &CFoldersFilterPage::UpdateLink);
}
