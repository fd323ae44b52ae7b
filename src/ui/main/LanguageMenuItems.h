#pragma once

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
// "Default", at most 64. Empty when only one language is loaded: the menu then has no Language item.
std::vector<LanguageMenuItem> LanguageMenuItems(const CLanguageManager& languages);

// The three support requests of the Help menu.
enum class SupportRequest { SuggestAFeature, ReportABug, RequestInformation };

// The subject of a support mail: "<name> <major>.<minor> [<compilation date>] / " and the request's
// words.
std::string SupportMailSubject(SupportRequest request, const std::string& programName,
                               const std::string& major, const std::string& minor,
                               const std::string& compilationDate);
