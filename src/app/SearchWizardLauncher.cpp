#include "app/SearchWizardLauncher.h"

#include "foundation/LanguageManager.h"
#include "ui/main/SearchResultsSink.h"
#include "ui/main/WizardLaunchers.h"
#include "ui/wizards/search/SearchWizardDlg.h"

void FillSearchWizardLauncher(WizardLaunchers& launchers)
{
    launchers.RunSearchWizard = [](QWidget* mainWindow) {
        auto* sink = dynamic_cast<ISearchResultsSink*>(mainWindow);
        if (sink == nullptr) {
            return;
        }
        CSearchWizardDlg wizard(mainWindow, *sink);
        // Until the main window switches languages itself, the wizard's own menu does it.
        QObject::connect(&wizard, &CSearchWizardDlg::languageChosen, &wizard, [&wizard](int index) {
            if (theLanguageManager.SelectLanguage(index) == 0) {
                wizard.UpdateTexts();
            }
        });
        wizard.exec();
    };
}
