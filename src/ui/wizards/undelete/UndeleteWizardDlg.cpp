#include "ui/wizards/undelete/UndeleteWizardDlg.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/IconMenu.h"
#include "ui/kits/QtText.h"
#include "ui/main/LanguageMenuItems.h"
#include "ui/wizards/search/WizardBand.h"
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
    const std::vector<LanguageMenuItem> items = LanguageMenuItems(theLanguageManager);
    if (items.empty()) {
        if (RunPreferences)
            RunPreferences(this);
        return;
    }
    QMenu menu(this);
    AddMenuItem(menu, LanguageText("mdPreferences"), QIcon::fromTheme(QStringLiteral("preferences-system")),
                [this] {
                    if (RunPreferences)
                        RunPreferences(this);
                });
    QMenu* languages = menu.addMenu(LanguageText("mdLanguage"));
    auto* group = new QActionGroup(languages);
    for (const LanguageMenuItem& item : items) {
        QAction* action = languages->addAction(QStringFromWide(item.Text));
        action->setCheckable(true);
        action->setChecked(item.Current);
        group->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, index = item.Index] { emit languageChosen(index); });
        if (item.Current)
            SetDefaultMenuItem(*languages, action);
    }
    ShowMenuIcons(menu);
    menu.exec(OptionsButton()->mapToGlobal(OptionsButton()->rect().bottomLeft()));
}

void CUndeleteWizardDlg::paintEvent(QPaintEvent* event)
{
    CWizardDialog::paintEvent(event);
    QPainter painter(this);
    PaintWizardBand(painter, width());
}
