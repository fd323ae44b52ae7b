#include "app/ProgramWizards.h"

#include "app/UndeleteWizardLauncher.h"

WizardLaunchers ProgramWizardLaunchers()
{
    WizardLaunchers launchers;
    // Until the wizards exist, starting one returns at once and the main window stays as it was.
    launchers.RunSearchWizard = [](QWidget*) {};
    FillUndeleteWizardLauncher(launchers);
    return launchers;
}
