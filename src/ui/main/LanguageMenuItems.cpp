/*
 * Builds the Language menu's lines from the language manager, and the subject line of support
 * mails.
 */
#include "ui/main/LanguageMenuItems.h"

#include "foundation/LanguageManager.h"

namespace {

constexpr size_t kMaxLanguageItems = 64; // the commands 32786 to 32849

} // namespace

std::vector<LanguageMenuItem> LanguageMenuItems(const CLanguageManager& languages)
{
    std::vector<LanguageMenuItem> items;
    // With one language or none there is nothing to choose between, so there are no items.
    if (languages.GetLanguageCount() <= 1)
        return items;
    // The limit counts items, not indices, so a skipped Default entry takes no slot.
    for (int index = 0; index < languages.GetLanguageCount() && items.size() < kMaxLanguageItems; ++index) {
        const std::wstring name = languages.GetLanguageName(index);
        if (name == L"Default")
            continue;
        LanguageMenuItem item;
        item.Index = index;
        item.EnglishName = name;
        const wchar_t* native = languages.GetNativeName(name);
        // Example: the name German with the native name Deutsch gives German (Deutsch).
        item.Text = native != nullptr ? name + L" (" + native + L")" : name;
        item.Current = index == languages.GetCurrentLanguage();
        items.push_back(std::move(item));
    }
    return items;
}

std::string SupportMailSubject(SupportRequest request, const std::string& programName,
                               const std::string& major, const std::string& minor,
                               const std::string& compilationDate)
{
    std::string subject = programName + " " + major + "." + minor + " [" + compilationDate + "] / ";
    switch (request) {
    case SupportRequest::SuggestAFeature:
        return subject + "Need a feature: ";
    case SupportRequest::ReportABug:
        return subject + "Found a bug: ";
    case SupportRequest::RequestInformation:
        // An information request gets the prefix alone, such as Prog 3.2 [<date>] / with nothing
        // after it.
        break;
    }
    return subject;
}
