#pragma once

struct WizardLaunchers;

// Fills the launcher of the search wizard. The main window it is run over is the wizard's results
// sink (it implements ISearchResultsSink).
void FillSearchWizardLauncher(WizardLaunchers& launchers);
