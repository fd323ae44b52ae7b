#pragma once

#include <cstdint>
#include <functional>

#include "ui/wizards/frame/WizardDialog.h"
#include "ui/wizards/undelete/RecoveryResult.h"
#include "ui/wizards/undelete/UndeleteSelection.h"

class CUWFolderSelectionPage;
class CUWUndeletePage;
class CUWRecoveryResultPage;

// The wizard that writes the files ticked in the main window into a folder of the user's choice:
// the folder page, the undelete page (the run on a worker) and the result page.
class CUndeleteWizardDlg : public CWizardDialog
{
    Q_OBJECT
public:
    static constexpr int kFolderPageId = 198;
    static constexpr int kUndeletePageId = 197;
    static constexpr int kResultPageId = 199;

    CUndeleteWizardDlg(QWidget* parent, UndeleteSelection selection);
    ~CUndeleteWizardDlg() override;

    // Caption and buttons from the current language, then the active page; the other pages
    // refresh when they are next shown. The main window calls it after a language switch.
    void UpdateTexts();

    const UndeleteSelection& Selection() const { return m_selection; }
    CRegistrySettings& Settings() const;
    // How the last run went, for the result page.
    const ondrevo::undelete::RecoveryOutcome& Outcome() const { return m_outcome; }
    void SetOutcome(ondrevo::undelete::RecoveryOutcome outcome) { m_outcome = std::move(outcome); }
    // Files the last run could not write.
    uint32_t FilesFailed() const { return m_outcome.FilesFailed; }

    CUWFolderSelectionPage* FolderPage() const { return m_folderPage; }
    CUWUndeletePage* UndeletePage() const { return m_undeletePage; }
    CUWRecoveryResultPage* ResultPage() const { return m_resultPage; }

protected:
    void OnHelp() override;
    void paintEvent(QPaintEvent* event) override;

private:
    UndeleteSelection m_selection;
    ondrevo::undelete::RecoveryOutcome m_outcome;
    CUWFolderSelectionPage* m_folderPage = nullptr;
    CUWUndeletePage* m_undeletePage = nullptr;
    CUWRecoveryResultPage* m_resultPage = nullptr;
};
