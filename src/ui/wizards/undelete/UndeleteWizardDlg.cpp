#include "ui/wizards/undelete/UndeleteWizardDlg.h"

#include <QMenu>
#include <QPushButton>

#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/QtText.h"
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
    const QString topic = active == m_folderPage     ? QStringLiteral("dfuw_folder_selection.html")
                          : active == m_undeletePage ? QStringLiteral("dfuw_undelete.html")
                                                     : QStringLiteral("about.html");
    Desktop().ShowHelpTopic(this, theLanguageManager.GetHelpFile(), topic);
}

void CUndeleteWizardDlg::OnOptions()
{
    OptionsButton()->setChecked(false);
    if (theLanguageManager.GetLanguageCount() <= 1) {
        emit preferencesRequested();
        return;
    }
    QMenu menu(this);
    menu.addAction(LanguageText("mdPreferences"), this, &CUndeleteWizardDlg::preferencesRequested);
    QMenu* languages = menu.addMenu(LanguageText("mdLanguage"));
    for (int index = 0; index < theLanguageManager.GetLanguageCount(); ++index) {
        const std::wstring name = theLanguageManager.GetLanguageName(index);
        if (name == L"Default")
            continue;
        QString text = QStringFromWide(name);
        if (const wchar_t* native = theLanguageManager.GetNativeName(name))
            text += QStringLiteral(" (%1)").arg(QStringFromWide(native));
        QAction* item = languages->addAction(text, this, [this, index] { emit languageChosen(index); });
        item->setCheckable(true);
        item->setChecked(index == theLanguageManager.GetCurrentLanguage());
        if (item->isChecked())
            languages->setDefaultAction(item);
    }
    menu.exec(OptionsButton()->mapToGlobal(QPoint(0, OptionsButton()->height())));
}
