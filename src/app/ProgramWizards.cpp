/*
 * Gathers the search and undelete wizard launchers into one set that the main window receives.
 */
#include "app/ProgramWizards.h"

#include "app/SearchWizardLauncher.h"
#include "app/UndeleteWizardLauncher.h"

WizardLaunchers ProgramWizardLaunchers()
{
    WizardLaunchers launchers;
    FillSearchWizardLauncher(launchers);
    FillUndeleteWizardLauncher(launchers);
    return launchers;
}
