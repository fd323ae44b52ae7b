#pragma once

class CMainDlg;
class QWidget;

// The wizards' Options menu: Preferences runs the wizard's own preferences dialog over it, and a
// language chosen there switches the whole program through the main window, which then has every
// open window (the wizard too) take the new texts.

// Runs a preferences dialog over the wizard (each wizard has its own, opened on its first page).
void RunWizardPreferences(QWidget* wizard);

// A language index chosen in a wizard's menu, applied by the main window when there is one.
void ApplyWizardLanguage(QWidget* mainWindow, int languageIndex);
// The main window the wizard runs over, or null.
CMainDlg* MainWindowOf(QWidget* mainWindow);
