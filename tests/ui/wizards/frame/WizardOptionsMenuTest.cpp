// The wizards' Options menu: Preferences and the Language menu the main window shows, flags and all;
// a language chosen there switches the program's language as the main window's menu does.
#include "engine/ResultSet.h"
#include "foundation/LanguageManager.h"
#include "foundation/RegistrySettings.h"
#include "support/TestLanguages.h"
#include "support/TestPaths.h"
#include "ui/main/MainDlg.h"
#include "ui/wizards/search/SearchWizardDlg.h"
#include "ui/wizards/undelete/UndeleteWizardDlg.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

// One line of a Language menu as a person sees it.
struct LanguageLine
{
    QString Text;
    QImage Flag;
    bool Checked = false;
    bool Default = false;
    bool operator==(const LanguageLine&) const = default;
};

std::vector<LanguageLine> Lines(const QMenu& menu)
{
    std::vector<LanguageLine> lines;
    for (QAction* action : menu.actions())
        lines.push_back({action->text(), action->icon().pixmap(16, 16).toImage(), action->isChecked(),
                         menu.defaultAction() == action});
    return lines;
}

class WizardOptionsMenu : public testing::Test
{
protected:
    WizardOptionsMenu()
        : m_settings(ondrevo::test::BuildScratchDir() /
                     (std::string("options-") +
                      testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml"))
    {
        ondrevo::test::LoadTestLanguages();
        m_settings.Load(L"SOFTWARE\\Kelvarn\\Ondrevo");
        m_window = std::make_unique<CMainDlg>(WizardLaunchers{}, m_runs, m_settings);
    }
    ~WizardOptionsMenu() override
    {
        m_window.reset();
        theLanguageManager.SelectLanguage(0);
    }

    // Presses Options and hands the open menu's Language submenu to what, then closes the menu.
    static void WithLanguageMenu(CWizardDialog& wizard, const std::function<void(QMenu& languages)>& what)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* options = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(options, nullptr) << "no Options menu open";
            QMenu* languages = nullptr;
            for (QAction* action : options->actions())
                if (action->menu() != nullptr)
                    languages = action->menu();
            seen = languages != nullptr;
            if (languages != nullptr)
                what(*languages);
            options->close();
        });
        wizard.OptionsButton()->click();
        EXPECT_TRUE(seen) << "the Options menu has no Language menu";
        EXPECT_FALSE(wizard.OptionsButton()->isChecked());
    }

    // The wizard's Language menu lists what the main window's does; choosing German there switches
    // the program, the main window and the wizard to German and stores the choice.
    void CheckLanguageMenu(CWizardDialog& wizard, const std::function<QString()>& optionsText)
    {
        wizard.show();
        const std::vector<LanguageLine> mainLines = Lines(*m_window->LanguageMenu());
        ASSERT_EQ(mainLines.size(), 2u);
        for (const LanguageLine& line : mainLines)
            EXPECT_FALSE(line.Flag.isNull()) << line.Text.toStdString();

        WithLanguageMenu(wizard, [&](QMenu& languages) {
            EXPECT_EQ(Lines(languages), mainLines);
            ASSERT_EQ(languages.actions().size(), 2);
            EXPECT_EQ(languages.actions()[0]->text(), QStringLiteral("German (Deutsch)"));
            languages.actions()[0]->trigger();
        });
        EXPECT_EQ(QString::fromWCharArray(
                      theLanguageManager.GetLanguageName(theLanguageManager.GetCurrentLanguage())),
                  QStringLiteral("German"));
        EXPECT_EQ(m_window->MenuBar()->actions()[0]->text(), QStringLiteral("&Datei"));
        EXPECT_EQ(optionsText(), QStringLiteral("&Optionen"));
        std::wstring stored;
        m_settings.GetString(L"Options\\Preferences", L"Language", stored);
        EXPECT_EQ(stored, L"German");

        // Opened again, the menu has German's title and German checked, as the main window's has.
        const std::vector<LanguageLine> switched = Lines(*m_window->LanguageMenu());
        ASSERT_EQ(switched.size(), 2u);
        EXPECT_TRUE(switched[0].Checked && switched[0].Default);
        WithLanguageMenu(wizard, [&](QMenu& languages) {
            EXPECT_EQ(languages.title(), QStringLiteral("&Sprache"));
            EXPECT_EQ(Lines(languages), switched);
        });
    }

    ResultSetList m_runs;
    CRegistrySettings m_settings;
    std::unique_ptr<CMainDlg> m_window;
};

TEST_F(WizardOptionsMenu, TheSearchWizardListsTheLanguagesWithFlagsAndSwitches)
{
    CSearchWizardDlg wizard(m_window.get(), *m_window);
    // As the application object joins them.
    QObject::connect(&wizard, &CWizardDialog::languageChosen, m_window.get(), &CMainDlg::OnLanguageCommand);
    QObject::connect(m_window.get(), &CMainDlg::languageApplied, &wizard, &CSearchWizardDlg::UpdateTexts);
    CheckLanguageMenu(wizard, [&] { return wizard.OptionsButton()->text(); });
}

TEST_F(WizardOptionsMenu, TheUndeleteWizardListsTheLanguagesWithFlagsAndSwitches)
{
    UndeleteSelection selection;
    selection.FilesToUndelete = 1;
    selection.Settings = &m_settings;
    selection.MapFolder = [](const std::string&) { return std::optional<std::wstring>(); };
    CUndeleteWizardDlg wizard(m_window.get(), selection);
    QObject::connect(&wizard, &CWizardDialog::languageChosen, m_window.get(), &CMainDlg::OnLanguageCommand);
    QObject::connect(m_window.get(), &CMainDlg::languageApplied, &wizard, &CUndeleteWizardDlg::UpdateTexts);
    CheckLanguageMenu(wizard, [&] { return wizard.OptionsButton()->text(); });
}

} // namespace
