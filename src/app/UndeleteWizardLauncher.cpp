#include "app/UndeleteWizardLauncher.h"

#include <algorithm>

#include "engine/SearchEngine.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/ResultCounters.h"
#include "ui/main/WizardLaunchers.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

void FillUndeleteWizardLauncher(WizardLaunchers& launchers)
{
    launchers.RunUndeleteWizard = [](QWidget* mainWindow) {
        UndeleteSelection selection;
        selection.FilesToUndelete = static_cast<uint32_t>(std::max(theResultCounters.ToUndeleteCount, 0));
        selection.BytesToUndelete = theResultCounters.ToUndeleteSize;
        selection.SelectedPerDrive = theSelectedFilesPerDrive;
        selection.Settings = &theSettings;
        selection.MakeJob = [] {
            return MakeWriterUndeleteJob(theResultSetList, theScannedSourceList, theSettings);
        };
        CUndeleteWizardDlg wizard(mainWindow, std::move(selection));
        wizard.exec();
    };
}
