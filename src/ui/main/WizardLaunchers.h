#pragma once

#include <functional>

class QWidget;

// How the main window starts the wizards. The application object fills these in, so the main
// window does not link the wizards that themselves report to it.
struct WizardLaunchers
{
    // Runs the search wizard over the main window; returns when the wizard closes.
    std::function<void(QWidget* mainWindow)> RunSearchWizard;
    // Runs the undelete wizard for the files ticked in the main window.
    std::function<void(QWidget* mainWindow)> RunUndeleteWizard;
};
