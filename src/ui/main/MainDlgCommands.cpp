// The main window's menu and the commands it shares with the toolbar: the wizards, preferences,
// help, the support mails and the about box.
#include "ui/main/MainDlg.h"

#include "foundation/LanguageManager.h"
#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"
#include "ui/kits/Desktop.h"
#include "ui/kits/IconMenu.h"
#include "ui/kits/LanguageMenu.h"
#include "ui/kits/QtText.h"
#include "ui/main/AboutDlg.h"
#include "ui/main/SupportMail.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/preferences/PreferencesDlg.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace {

QIcon MenuImage(const char* name)
{
    return QIcon(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(name)));
}

std::string ProgramValue(const char* key)
{
    return QStringFromWide(theProgramInfo.GetValue(key)).toStdString();
}

} // namespace

void CMainDlg::CreateMainMenu()
{
    m_menuBar = new QMenuBar(this);
    layout()->setMenuBar(m_menuBar);
    // The toolbar's Undelete goes through the command's checks.
    QAction* undelete = Command(ID_UNDELETE_SELECTED_FILES);
    disconnect(undelete, &QAction::triggered, this, &CMainDlg::RunUndeleteWizard);
    connect(undelete, &QAction::triggered, this, &CMainDlg::OnUndeleteSelectedFiles);
    connect(Command(ID_PREFERENCES), &QAction::triggered, this, &CMainDlg::OnPreferences);
    connect(Command(ID_HELP_CONTENTS), &QAction::triggered, this, &CMainDlg::OnHelpContents);
    connect(Command(ID_ABOUT), &QAction::triggered, this, &CMainDlg::OnAbout);

    ChooseFirstRunLanguage();
    std::wstring stored;
    m_settings.GetString(L"Options\\Preferences", L"Language", stored);
    if (!stored.empty())
        ApplyLanguage(stored);
    else
        BuildMainMenu();
}

void CMainDlg::BuildMainMenu()
{
    m_menuBar->clear();
    m_languageMenu = nullptr;

    QMenu* file = m_menuBar->addMenu(LanguageText("mdFile"));
    AddMenuItem(*file, LanguageText("mdSearchForDeletedFiles"), MenuImage("search"),
                [this] { OnSearchForDeletedFiles(); });
    AddMenuItem(*file, LanguageText("mdUndeleteSelectedFiles"), MenuImage("undelete"),
                [this] { OnUndeleteSelectedFiles(); });
    AddMenuItem(*file, LanguageText("mdExit"), QIcon(), [this] { close(); });

    QMenu* options = m_menuBar->addMenu(LanguageText("mdOptions"));
    AddMenuItem(*options, LanguageText("mdPreferences"), MenuImage("preferences"),
                [this] { OnPreferences(); });
    auto* languages = new CLanguageMenu(LanguageText("mdLanguage"), options);
    options->addMenu(languages);
    connect(languages, &CLanguageMenu::languageChosen, this, &CMainDlg::OnLanguageCommand);
    // With one language there is nothing to choose: the Options menu has no Language item.
    languages->menuAction()->setVisible(languages->Rebuild());
    m_languageMenu = languages;

    QMenu* help = m_menuBar->addMenu(LanguageText("mdHelp"));
    QAction* contents =
        AddMenuItem(*help, LanguageText("mdContents"), MenuImage("help"), [this] { OnHelpContents(); });
    contents->setShortcut(QKeySequence::HelpContents);
    contents->setShortcutContext(Qt::WidgetShortcut); // F1 itself is the toolbar's Help
    help->addSeparator();
    QMenu* support = help->addMenu(LanguageText("mdSupport"));
    AddMenuItem(*support, LanguageText("mdSuggestAFeature"), QIcon(),
                [this] { OnSupportMail(static_cast<int>(SupportRequest::SuggestAFeature)); });
    AddMenuItem(*support, LanguageText("mdReportABug"), QIcon(),
                [this] { OnSupportMail(static_cast<int>(SupportRequest::ReportABug)); });
    AddMenuItem(*support, LanguageText("mdRequestInformation"), QIcon(),
                [this] { OnSupportMail(static_cast<int>(SupportRequest::RequestInformation)); });
    help->addSeparator();
    AddMenuItem(*help, LanguageText("mdAbout"), MenuImage("about"), [this] { OnAbout(); });

    for (QMenu* menu : {file, options, help})
        ShowMenuIcons(*menu);
}

void CMainDlg::OnUndeleteSelectedFiles()
{
    if (theResultCounters.DeletedCount == 0) {
        OnSearchForDeletedFiles();
        return;
    }
    if (theResultCounters.ToUndeleteCount == 0) {
        Desktop().ShowMessage(
            this, LanguageText("mdWarning"),
            LanguageText("mdPleaseSelectFilesYouWantToUndeleteAndThenPressThisButtonToRecoverThem"),
            MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    RunUndeleteWizard();
}

CPreferencesDlg& CMainDlg::Preferences()
{
    if (!m_preferences)
        m_preferences = std::make_shared<CPreferencesDlg>(m_settings, theLog, this);
    return *m_preferences;
}

void CMainDlg::OnPreferences()
{
    CPreferencesDlg& preferences = Preferences();
    preferences.SetStartPage(0);
    preferences.exec();
}

void CMainDlg::OnHelpContents()
{
    Desktop().ShowHelpTopic(this, theLanguageManager.GetHelpFile(), QStringLiteral("about.html"));
}

void CMainDlg::OnSupportMail(int request)
{
    const QString subject = QString::fromStdString(
        SupportMailSubject(static_cast<SupportRequest>(request), ProgramValue("ProgramName"),
                           ProgramValue("ProgramMajorVersion"), ProgramValue("ProgramMinorVersion"),
                           ProgramValue("CompilationDate")));
    // A mail program that is missing or refuses is not reported.
    Desktop().SendMail(this, QStringFromWide(theProgramInfo.GetValue("SupportAddress")), subject);
}

void CMainDlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}
