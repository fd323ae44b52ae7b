/*
 * Builds the Language menu from a language manager. LanguageMenuItems turns the manager's loaded
 * languages into display items. CLanguageMenu::Rebuild replaces the menu's actions with one
 * checkable, flagged action per item, all in one exclusive group. Choosing an action emits
 * languageChosen with the manager's index. The menu keeps the manager by reference, so the manager
 * must outlive the menu, and check marks change only when Rebuild runs again.
 */
#include "ui/kits/LanguageMenu.h"

#include "foundation/LanguageManager.h"
#include "ui/kits/IconMenu.h"
#include "ui/kits/LanguageFlags.h"
#include "ui/kits/QtText.h"

#include <QAction>
#include <QActionGroup>

namespace {

constexpr size_t kMaxLanguageItems = 64; // the commands 32786 to 32849

} // namespace

std::vector<LanguageMenuItem> LanguageMenuItems(const CLanguageManager& languages)
{
    std::vector<LanguageMenuItem> items;
    // The count includes "Default" if it is loaded. For example, "Default" plus one other language
    // gives a count of 2, which passes this test, and the list then holds that single language.
    if (languages.GetLanguageCount() <= 1)
        return items;
    // The cap counts added items, not indexes, so a skipped "Default" does not use up one of the
    // 64 slots.
    for (int index = 0; index < languages.GetLanguageCount() && items.size() < kMaxLanguageItems; ++index) {
        const std::wstring name = languages.GetLanguageName(index);
        if (name == L"Default")
            continue;
        LanguageMenuItem item;
        item.Index = index;
        item.EnglishName = name;
        const wchar_t* native = languages.GetNativeName(name);
        // For example, the name "German" with a native name gives "German (Deutsch)"; a null
        // native name leaves the name alone.
        item.Text = native != nullptr ? name + L" (" + native + L")" : name;
        item.Current = index == languages.GetCurrentLanguage();
        items.push_back(std::move(item));
    }
    return items;
}

// A null manager binds the reference to theLanguageManager; the reference is fixed for the menu's
// lifetime.
CLanguageMenu::CLanguageMenu(const QString& title, QWidget* parent, const CLanguageManager* languages)
    : QMenu(title, parent), m_languages(languages != nullptr ? *languages : theLanguageManager)
{
}

bool CLanguageMenu::Rebuild()
{
    clear();
    // clear() removes actions, but the previous build's QActionGroup is a child object, not an
    // action, and would stay. Deleting the direct-child groups keeps one group per build.
    qDeleteAll(findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly));
    const std::vector<LanguageMenuItem> items = LanguageMenuItems(m_languages);
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (const LanguageMenuItem& item : items) {
        const int index = item.Index;
        QAction* action = AddMenuItem(*this, QStringFromWide(item.Text), LanguageFlagIcon(item.EnglishName),
                                      [this, index] { emit languageChosen(index); });
        action->setCheckable(true);
        action->setChecked(item.Current);
        action->setData(index);
        group->addAction(action);
        if (item.Current)
            SetDefaultMenuItem(*this, action);
    }
    // False when no action was added, including when the manager holds one language or none.
    return !items.empty();
}
