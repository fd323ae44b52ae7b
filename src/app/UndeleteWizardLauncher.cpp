#include "app/UndeleteWizardLauncher.h"

#include <algorithm>

#include "engine/SearchEngine.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/ResultCounters.h"
#include "ui/main/WizardLaunchers.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

UndeleteSelection ProgramUndeleteSelection()
{
    UndeleteSelection selection;
    selection.FilesToUndelete = static_cast<uint32_t>(std::max(theResultCounters.ToUndeleteCount, 0));
    selection.BytesToUndelete = theResultCounters.ToUndeleteSize;
    selection.SelectedPerDrive = theSelectedFilesPerDrive;
    selection.Settings = &theSettings;
    selection.MakeJob = [] {
        return MakeWriterUndeleteJob(theResultSetList, theScannedSourceList, theSettings);
    };
    return selection;
}

void FillUndeleteWizardLauncher(WizardLaunchers& launchers)
{
    launchers.RunUndeleteWizard = [](QWidget* mainWindow) {
        CUndeleteWizardDlg wizard(mainWindow, ProgramUndeleteSelection());
        // Until the main window switches languages itself, the wizard's own menu does it.
        QObject::connect(&wizard, &CUndeleteWizardDlg::languageChosen, &wizard, [&wizard](int index) {
            if (theLanguageManager.SelectLanguage(index) == 0)
                wizard.UpdateTexts();
        });
        wizard.exec();
    };
}
