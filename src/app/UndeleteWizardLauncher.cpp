/*
 * Builds the undelete wizard's view of the program state and installs its launcher.
 * ProgramUndeleteSelection copies the counters and the per-drive selection when it is called. Its
 * lambdas read the global result and source lists only when the wizard calls them, so the bytes to
 * write and the writer job follow those lists at that moment. The launcher wires the language
 * choice and text refresh the same way as the search launcher.
 */
#include "app/UndeleteWizardLauncher.h"

#include <algorithm>
#include <atomic>

#include "app/WizardOptions.h"
#include "engine/SearchEngine.h"
#include "engine/UndeleteWriteSizes.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/MainDlg.h"
#include "ui/main/WizardLaunchers.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/wizards/undelete/SelectedBytes.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

UndeleteSelection ProgramUndeleteSelection()
{
    UndeleteSelection selection;
    // A negative count is clamped to 0 before the cast, so it never turns into a huge unsigned
    // count.
    selection.FilesToUndelete = static_cast<uint32_t>(std::max(theResultCounters.ToUndeleteCount, 0));
    // Summed again here without wrapping: the running counter wraps past 2^64 bytes.
    selection.BytesToUndelete = SelectedFileBytes(theResultSetList);
    selection.MeasureBytesToWrite = [] {
        // The measurement gets a flag that stays 0, so nothing here cancels it.
        const std::atomic<int32_t> noCancel{0};
        return SelectedBytesToWrite(theResultSetList, theScannedSourceList, noCancel);
    };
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
        wizard.RunPreferences = RunWizardPreferences;
        QObject::connect(&wizard, &CUndeleteWizardDlg::languageChosen, &wizard,
                         [mainWindow](int index) { ApplyWizardLanguage(mainWindow, index); });
        if (CMainDlg* window = MainWindowOf(mainWindow))
            QObject::connect(window, &CMainDlg::languageApplied, &wizard, &CUndeleteWizardDlg::UpdateTexts);
        wizard.exec();
    };
}
