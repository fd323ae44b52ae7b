#include "app/ProgramWizards.h"

#include "app/SearchWizardLauncher.h"

WizardLaunchers ProgramWizardLaunchers()
{
    WizardLaunchers launchers;
    // Until the undelete wizard is wired, starting it returns at once and the main window stays as it was.
    FillSearchWizardLauncher(launchers);
    launchers.RunUndeleteWizard = [](QWidget*) {};
    return launchers;
}
