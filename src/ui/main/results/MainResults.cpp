/*
 * Wires the results pane and its controller together over two trees they share, and re-emits their
 * signals so the window connects to this object alone. Members are built in declaration order,
 * with the controller after the pane it drives. The destructor waits for the workers, deletes the
 * pane's widgets, and then the members go in reverse.
 */
#include "ui/main/results/MainResults.h"

#include "foundation/DisplayTexts.h"
#include "foundation/LanguageManager.h"
#include "ui/kits/QtText.h"

// The pane's initializer reads environment.FileIcon before the controller's initializer moves the
// environment away. Declaring the controller before the pane would make the pane read a moved-from
// value.
CMainResults::CMainResults(Environment environment, QWidget* parentWidget)
    : QObject(parentWidget),
      m_pane(std::make_unique<CResultsPane>(m_folders, m_types, environment.FileIcon, parentWidget)),
      m_controller(std::make_unique<CResultsController>(std::move(environment), m_folders, m_types, *m_pane))
{
    connect(m_pane.get(), &CResultsPane::listSelectionChanged, this, &CMainResults::listSelectionChanged);
    connect(m_pane.get(), &CResultsPane::searchForDeletedFiles, this, &CMainResults::searchForDeletedFiles);
    connect(m_controller.get(), &CResultsController::releasingResults, this, &CMainResults::releasingResults);
    connect(m_controller.get(), &CResultsController::statusCountersChanged, this,
            &CMainResults::statusCountersChanged);
    connect(m_controller.get(), &CResultsController::pleaseWait, this, &CMainResults::pleaseWait);
    connect(m_controller.get(), &CResultsController::undeleteSelectedFiles, this,
            &CMainResults::undeleteSelectedFiles);
}

CMainResults::~CMainResults()
{
    // The workers only read the trees and post their results, so they end without the interface thread.
    m_controller->StopWorkers();
    // The workers are waited for before the pane's widgets are deleted.
    m_pane->DeleteWidgets();
}

QString CMainResults::StatusCounterText(int pane) const
{
    const ResultCounters& c = Counters();
    switch (pane) {
    case 1:
        return QStringFromWide(
            ::StatusCounterText(theLanguageManager.GetText("mdDeleted"), c.DeletedCount, c.DeletedSize));
    case 2:
        return QStringFromWide(::StatusCounterText(theLanguageManager.GetText("mdToUndelete"),
                                                   c.ToUndeleteCount, c.ToUndeleteSize));
    case 3:
        return QStringFromWide(
            ::StatusCounterText(theLanguageManager.GetText("mdFiltered"), c.FilteredCount, c.FilteredSize));
    default:
        // Any pane number other than 1 to 3 gets an empty text.
        return {};
    }
}

void CMainResults::UpdateTexts()
{
    // The controller's part emits statusCountersChanged, which is forwarded here, so the status
    // bar re-reads these texts in the new language.
    m_pane->UpdateTexts();
    m_controller->UpdateTexts();
}
