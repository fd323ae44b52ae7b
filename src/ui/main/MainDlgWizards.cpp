// Running the search and undelete wizards over the main window.
#include "ui/main/MainDlg.h"

#include "ui/kits/QtText.h"
#include "ui/main/MainToolBar.h"

void CMainDlg::RunWizard(const std::function<void(QWidget*)>& launcher, const char* statusTextId)
{
    // A wizard is ignored while another one runs. The status id is set for the whole launcher
    // call, so a language change during it shows that wizard's text again.
    if (m_wizardStatusId != nullptr || !launcher)
        return;
    SetStatusText(LanguageText(statusTextId));
    m_toolBar->UpdatePulse(true, AnyResults());
    m_wizardStatusId = statusTextId;
    launcher(this);
    m_wizardStatusId = nullptr;
    // AnyResults is asked again after the wizard, because the wizard may have added results.
    m_toolBar->UpdatePulse(false, AnyResults());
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
