/*
 * Helpers the wizard launchers share: a preferences dialog opened on its first page, and the cast
 * to the main window through which a chosen language is applied.
 */
#include "app/WizardOptions.h"

#include "ui/main/MainDlg.h"
#include "ui/main/preferences/PreferencesDlg.h"

void RunWizardPreferences(QWidget* wizard)
{
    CPreferencesDlg preferences(wizard);
    preferences.SetStartPage(0);
    preferences.exec();
}

CMainDlg* MainWindowOf(QWidget* mainWindow)
{
    return qobject_cast<CMainDlg*>(mainWindow);
}

void ApplyWizardLanguage(QWidget* mainWindow, int languageIndex)
{
    if (CMainDlg* window = MainWindowOf(mainWindow))
        window->OnLanguageCommand(languageIndex);
}
