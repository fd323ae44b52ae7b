/*
 * Builds the undelete wizard's three pages and registers each under its id. It keeps the selection
 * handed over by the main window for the pages to read, and routes language switches and help
 * requests by which page is active. The pages are added before InitWizard and UpdateTexts, so both
 * see all three. Destruction runs Teardown before the selection and outcome are destroyed.
 * Settings falls back to the program-wide settings when the selection carries none.
 */
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

#include <QPainter>
#include <QPushButton>

#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
#include "ui/wizards/frame/WizardBand.h"
#include "ui/wizards/undelete/UWFolderSelectionPage.h"
#include "ui/wizards/undelete/UWRecoveryResultPage.h"
#include "ui/wizards/undelete/UWUndeletePage.h"

CUndeleteWizardDlg::CUndeleteWizardDlg(QWidget* parent, UndeleteSelection selection)
    : CWizardDialog(parent), m_selection(std::move(selection))
{
    theLog.Printf("Deleted Files Undelete Wizard started");
    m_folderPage = new CUWFolderSelectionPage(this);
    m_undeletePage = new CUWUndeletePage(this);
    m_resultPage = new CUWRecoveryResultPage(this);
    AddPage(m_folderPage, kFolderPageId);
    AddPage(m_undeletePage, kUndeletePageId);
    AddPage(m_resultPage, kResultPageId);
    InitWizard(0);
    EnableCloseButton(true);
    // UpdateTexts walks the pages through GetPage, so it must come after all three are added.
    UpdateTexts();
}

CUndeleteWizardDlg::~CUndeleteWizardDlg()
{
    // The undelete page stops its worker here, before the members it reads go.
    Teardown();
    theLog.Printf("Deleted Files Undelete Wizard stopped");
}

CRegistrySettings& CUndeleteWizardDlg::Settings() const
{
    // A test can pass its own settings store in the selection; a null pointer means the
    // program-wide theSettings.
    return m_selection.Settings ? *m_selection.Settings : theSettings;
}

void CUndeleteWizardDlg::UpdateTexts()
{
    setWindowTitle(LanguageText("uwdDeletedFilesUndeleteWizard"));
    HelpButton()->setText(LanguageText("uwdHelp"));
    OptionsButton()->setText(LanguageText("uwdOptions"));
    BackButton()->setText(LanguageText("uwdBack"));
    NextButton()->setText(LanguageText("uwdNext"));
    CloseButton()->setText(LanguageText("uwdClose"));
    CWizardPage* active = GetActivePage();
    // Pages are matched by pointer against the active page, so when none is active every page is
    // only marked stale.
    for (int index = 0; index < GetPageCount(); ++index) {
        CWizardPage* page = GetPage(index);
        if (page == active)
            page->UpdateTexts();
        else
            page->SetTextsStale(true);
    }
    update();
}

void CUndeleteWizardDlg::OnHelp()
{
    const CWizardPage* active = GetActivePage();
    // The choice is by pointer identity: the result page, or anything else, gets the general
    // topic.
    const QString topic = active == m_folderPage     ? QStringLiteral("dfuw_folder_selection.html")
                          : active == m_undeletePage ? QStringLiteral("dfuw_undelete.html")
                                                     : QStringLiteral("about.html");
    Desktop().ShowHelpTopic(this, theLanguageManager.GetHelpFile(), topic);
}

void CUndeleteWizardDlg::paintEvent(QPaintEvent* event)
{
    // The base dialog paints first so that the band is drawn over it, across the full width.
    CWizardDialog::paintEvent(event);
    QPainter painter(this);
    PaintWizardBand(painter, width());
}
