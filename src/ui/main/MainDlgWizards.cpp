// Running the search and undelete wizards over the main window.
#include "ui/main/MainDlg.h"

#include "ui/kits/QtText.h"
#include "ui/main/MainToolBar.h"

void CMainDlg::RunWizard(const std::function<void(QWidget*)>& launcher, const char* statusTextId)
{
    if (m_wizardRunning || !launcher)
        return;
    SetStatusText(LanguageText(statusTextId));
    UpdateToolbarPulse(true);
    m_wizardRunning = true;
    m_wizardStatusId = statusTextId;
    launcher(this);
    m_wizardStatusId = nullptr;
    m_wizardRunning = false;
    UpdateToolbarPulse(false);
    SetStatusText(LanguageText("mdReady"));
}

void CMainDlg::OnSearchForDeletedFiles()
{
    RunWizard(m_launchers.RunSearchWizard, "mdSearchWizardIsActive");
}

void CMainDlg::RunUndeleteWizard()
{
    RunWizard(m_launchers.RunUndeleteWizard, "mdUndeleteWizardIsActive");
}

void CMainDlg::UpdateToolbarPulse(bool wizardRunning)
{
    m_toolBar->UpdatePulse(wizardRunning, AnyResults());
}
