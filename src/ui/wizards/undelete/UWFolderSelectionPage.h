#pragma once

#include <string>

#include "ui/wizards/frame/WizardPage.h"

class CRichTextLabel;
class CUndeleteWizardDlg;
class QLabel;
class QLineEdit;
class QPushButton;

// The undelete wizard's first page: the result folder, with the checks that it can be written to
// and holds the ticked files, and the advice against a disk that holds them.
class CUWFolderSelectionPage : public CWizardPage
{
    Q_OBJECT
public:
    explicit CUWFolderSelectionPage(CUndeleteWizardDlg* wizard);

    int OnCreatePage() override;
    void OnSetActive() override;
    void UpdateTexts() override;
    int OnWizardNext() override;

    QLineEdit* FolderEdit() const { return m_folderEdit; }
    QPushButton* BrowseButton() const { return m_browseButton; }
    CRichTextLabel* Warning() const { return m_warning; }
    // The language key of the warning shown, empty when none.
    const std::string& WarningKey() const { return m_warningKey; }

private:
    void OnBrowse();
    void OnFolderChanged();
    // Shows the warning of the key, its "%c" filled with the folder's volume letter; an empty key
    // hides it.
    void ShowWarning(const std::string& key);
    void Layout();
    char FolderLetter() const;

    CUndeleteWizardDlg* m_undeleteWizard;
    CRichTextLabel* m_title = nullptr;
    QLabel* m_folderLabel = nullptr;
    QLineEdit* m_folderEdit = nullptr;
    QPushButton* m_browseButton = nullptr;
    CRichTextLabel* m_warning = nullptr;
    std::string m_warningKey;
};
