#pragma once

#include "ui/main/WizardLaunchers.h"

// The wizards as the program runs them over the main window.
WizardLaunchers ProgramWizardLaunchers();
