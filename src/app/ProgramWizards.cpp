#include "app/ProgramWizards.h"

WizardLaunchers ProgramWizardLaunchers()
{
    WizardLaunchers launchers;
    // Until the wizards exist, starting one returns at once and the main window stays as it was.
    launchers.RunSearchWizard = [](QWidget*) {};
    launchers.RunUndeleteWizard = [](QWidget*) {};
    return launchers;
}
