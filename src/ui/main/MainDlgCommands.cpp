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
#include "ui/main/MainToolBar.h"
#include "ui/main/SupportMail.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/preferences/PreferencesDlg.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>

namespace {

// Builds an icon from the compiled-in resources: for example "search" gives
// ":/toolbar/search.svg".
QIcon MenuImage(const char* name)
{
    return QIcon(QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(name)));
}

// Program information comes as a wide string; it reaches the mail subject as a narrow std::string
// by way of QString.
std::string ProgramValue(const char* key)
{
    return QStringFromWide(theProgramInfo.GetValue(key)).toStdString();
}

void ShowHelpContents(QWidget* window)
{
    // The help file comes from the language manager, so help opens in the current interface
    // language, at its about.html topic.
    Desktop().ShowHelpTopic(window, theLanguageManager.GetHelpFile(), QStringLiteral("about.html"));
}

void SendSupportMail(QWidget* window, SupportRequest request)
{
    // The subject carries the program's name, its major and minor version and its compilation
    // date, and the request kind decides its wording.
    const QString subject = QString::fromStdString(
        SupportMailSubject(request, ProgramValue("ProgramName"), ProgramValue("ProgramMajorVersion"),
                           ProgramValue("ProgramMinorVersion"), ProgramValue("CompilationDate")));
    // A mail program that is missing or refuses is not reported.
    Desktop().SendMail(window, QStringFromWide(theProgramInfo.GetValue("SupportAddress")), subject);
}

void ShowPreferences(CPreferencesDlg& preferences)
{
    // The dialog is built once and reused, so each showing starts again at its first page.
    preferences.SetStartPage(0);
    preferences.exec();
}

void ShowAbout(QWidget* window)
{
    // A new about box is built for each showing and is gone when exec() returns.
    CAboutDlg about(window);
    about.exec();
}

} // namespace

// Needs the toolbar and the window's layout to exist already. ChooseFirstRunLanguage applies its
// choice through ApplyLanguage, which stores that choice, so the read below finds it and applies
// it again. Every path builds the menu, either through ApplyLanguage or through the direct call.
void CMainDlg::CreateMainMenu()
{
    m_menuBar = new QMenuBar(this);
    layout()->setMenuBar(m_menuBar);
    // The toolbar's Undelete goes through the command's checks.
    connect(m_toolBar->Command(CMainToolBar::ID_UNDELETE_SELECTED_FILES), &QAction::triggered, this,
            &CMainDlg::OnUndeleteSelectedFiles);
    connect(m_toolBar->Command(CMainToolBar::ID_PREFERENCES), &QAction::triggered, this,
            [this] { ShowPreferences(Preferences()); });
    connect(m_toolBar->Command(CMainToolBar::ID_HELP_CONTENTS), &QAction::triggered, this,
            [this] { ShowHelpContents(this); });
    connect(m_toolBar->Command(CMainToolBar::ID_ABOUT), &QAction::triggered, this,
            [this] { ShowAbout(this); });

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
    // Runs again on each language change, so every menu text is rebuilt from the new language; the
    // language menu pointer is reset until the new one exists.
    m_menuBar->clear();
    m_languageMenu = nullptr;

    QMenu* file = m_menuBar->addMenu(LanguageText("mdFile"));
    AddMenuItem(*file, LanguageText("mdSearchForDeletedFiles"), MenuImage("search"),
                [this] { OnSearchForDeletedFiles(); });
    AddMenuItem(*file, LanguageText("mdUndeleteSelectedFiles"), MenuImage("undelete"),
                [this] { OnUndeleteSelectedFiles(); });
    // Exit goes through close(), so the question about losing results is asked here as well.
    AddMenuItem(*file, LanguageText("mdExit"), QIcon(), [this] { close(); });

    QMenu* options = m_menuBar->addMenu(LanguageText("mdOptions"));
    AddMenuItem(*options, LanguageText("mdPreferences"), MenuImage("preferences"),
                [this] { ShowPreferences(Preferences()); });
    auto* languages = new CLanguageMenu(LanguageText("mdLanguage"), options);
    options->addMenu(languages);
    connect(languages, &CLanguageMenu::languageChosen, this, &CMainDlg::OnLanguageCommand);
    // With one language there is nothing to choose: the Options menu has no Language item.
    languages->menuAction()->setVisible(languages->Rebuild());
    m_languageMenu = languages;

    QMenu* help = m_menuBar->addMenu(LanguageText("mdHelp"));
    QAction* contents =
        AddMenuItem(*help, LanguageText("mdContents"), MenuImage("help"), [this] { ShowHelpContents(this); });
    // The menu item shows the platform's help key, while the widget context keeps that key from
    // firing from the menu.
    contents->setShortcut(QKeySequence::HelpContents);
    contents->setShortcutContext(Qt::WidgetShortcut); // F1 itself is the toolbar's Help
    help->addSeparator();
    QMenu* support = help->addMenu(LanguageText("mdSupport"));
    AddMenuItem(*support, LanguageText("mdSuggestAFeature"), QIcon(),
                [this] { SendSupportMail(this, SupportRequest::SuggestAFeature); });
    AddMenuItem(*support, LanguageText("mdReportABug"), QIcon(),
                [this] { SendSupportMail(this, SupportRequest::ReportABug); });
    AddMenuItem(*support, LanguageText("mdRequestInformation"), QIcon(),
                [this] { SendSupportMail(this, SupportRequest::RequestInformation); });
    help->addSeparator();
    AddMenuItem(*help, LanguageText("mdAbout"), MenuImage("about"), [this] { ShowAbout(this); });

    for (QMenu* menu : {file, options, help})
        ShowMenuIcons(*menu);
}

// With nothing found, the command opens the search wizard instead. With files found but none
// marked for undelete, it shows a warning. For example, a found count of 12 and an undelete count
// of 0 gives the warning, and 12 with 3 opens the undelete wizard.
void CMainDlg::OnUndeleteSelectedFiles()
{
    if (theResultCounters.FoundCount == 0) {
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
    // Built at its first use with the window's settings and log and the window as parent; later
    // calls return the same dialog.
    if (!m_preferences)
        m_preferences = std::make_shared<CPreferencesDlg>(m_settings, theLog, this);
    return *m_preferences;
}
