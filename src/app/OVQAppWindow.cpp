// The last step of start-up: the main window, run for as long as the program runs.
#include "app/OVQApp.h"

#include "app/ProgramWizards.h"
#include "ui/main/MainDlg.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

void COVQApp::RunMainWindow()
{
    if (QApplication::instance() == nullptr) {
        std::fprintf(stderr, "%s\n", NoDisplayReason.c_str());
        m_exitCode = 2;
        return;
    }
    CMainDlg mainWindow(ProgramWizardLaunchers());
    mainWindow.exec();
}

void ShowMessageBox(const std::string& caption, const std::string& text)
{
    QMessageBox::critical(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
}
