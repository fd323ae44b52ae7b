#pragma once

#include "ui/wizards/frame/WizardPage.h"

class CRichTextLabel;
class CUndeleteWizardDlg;
class QListWidget;

// The undelete wizard's last page: how the run went, and a link that opens the folder the files
// were written to.
class CUWRecoveryResultPage : public CWizardPage
{
    Q_OBJECT
public:
    explicit CUWRecoveryResultPage(CUndeleteWizardDlg* wizard);

    int OnCreatePage() override;
    void OnSetActive() override;
    void UpdateTexts() override;

    CRichTextLabel* Message() const { return m_message; }
    CRichTextLabel* Link() const { return m_link; }
    // The files written with zeros for unreadable parts; shown only when there are any.
    QListWidget* FilesWithHolesList() const { return m_filesWithHoles; }
    // The link's command: the results folder opens in the file manager when it is a real folder.
    void OnOpenFolderWithResults();

private:
    void Layout();

    CUndeleteWizardDlg* m_undeleteWizard;
    CRichTextLabel* m_message = nullptr;
    CRichTextLabel* m_link = nullptr;
    QListWidget* m_filesWithHoles = nullptr;
};
