#pragma once

struct UndeleteSelection;
struct WizardLaunchers;

// The files ticked in the main window as the undelete wizard takes them: the program's result
// counters and lists, its settings, and a writer of the engine for each run.
UndeleteSelection ProgramUndeleteSelection();

// Gives the main window its way to run the undelete wizard over the files ticked in it.
void FillUndeleteWizardLauncher(WizardLaunchers& launchers);
