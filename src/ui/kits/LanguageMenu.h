#pragma once

// The Language menu, one for the main window's Options menu and the wizards' Options menus: a
// checkable item per language with its flag, the current one checked and drawn as the default item.
//
//   auto* languages = new CLanguageMenu(LanguageText("mdLanguage"), &options);
//   options.addMenu(languages);
//   connect(languages, &CLanguageMenu::languageChosen, this, &CMyWindow::OnLanguage);
//   languages->Rebuild();   // again after every language switch

#include <QMenu>

#include <string>
#include <vector>

class CLanguageManager;

// One line of the Language menu.
struct LanguageMenuItem
{
    int Index = 0;            // the language's index in the language manager
    std::wstring EnglishName; // its name, also the key of its flag
    std::wstring Text;        // "<name> (<native name>)", or the name alone
    bool Current = false;
};

// The loaded languages as the Language menu lists them: in load order, without the built-in one named
// "Default", at most 64. Empty when only one language is loaded: there is nothing to choose then.
std::vector<LanguageMenuItem> LanguageMenuItems(const CLanguageManager& languages);

class CLanguageMenu : public QMenu
{
    Q_OBJECT
public:
    // Lists the languages of the program's language manager unless another is given.
    CLanguageMenu(const QString& title, QWidget* parent, const CLanguageManager* languages = nullptr);

    // Lists the languages again, the current one checked; false when there is nothing to choose.
    bool Rebuild();

signals:
    // A language was chosen (the current one too); the index is the language manager's.
    void languageChosen(int languageIndex);

private:
    const CLanguageManager& m_languages;
};
