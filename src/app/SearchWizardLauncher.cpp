/*
 * Installs the search-wizard launcher: a lambda that runs the wizard modally over the main window,
 * which receives its results, and ties the wizard's language menu to that window in both
 * directions.
 */
#include "app/SearchWizardLauncher.h"

#include "app/WizardOptions.h"
#include "ui/main/MainDlg.h"
#include "ui/main/WizardLaunchers.h"
#include "ui/main/results/SearchResultsSink.h"
#include "ui/wizards/search/SearchWizardDlg.h"

void FillSearchWizardLauncher(WizardLaunchers& launchers)
{
    launchers.RunSearchWizard = [](QWidget* mainWindow) {
        // A window that is no results sink gets no wizard: the launch then does nothing.
        auto* sink = dynamic_cast<ISearchResultsSink*>(mainWindow);
        if (sink == nullptr) {
            return;
        }
        CSearchWizardDlg wizard(mainWindow, *sink);
        wizard.RunPreferences = RunWizardPreferences;
        QObject::connect(&wizard, &CSearchWizardDlg::languageChosen, &wizard,
                         [mainWindow](int index) { ApplyWizardLanguage(mainWindow, index); });
        if (CMainDlg* window = MainWindowOf(mainWindow))
            QObject::connect(window, &CMainDlg::languageApplied, &wizard, &CSearchWizardDlg::UpdateTexts);
        wizard.exec();
    };
}
