#pragma once

struct WizardLaunchers;

// Gives the main window its way to run the undelete wizard over the files ticked in it: the
// program's result counters and lists, its settings, and the engine's writer.
void FillUndeleteWizardLauncher(WizardLaunchers& launchers);
