#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CRegistrySettings;

// The interface language chosen on the program's first run, from the installer's language id
// (a Windows LCID kept in the settings by a package script) and the user's locale.

// The primary language id (the low 10 bits of an LCID: de 7, en 9, es 10, fr 12, it 16, pt 22, ru 25,
// tr 31) of a locale name such as "de_CH.UTF-8"; 0 for a language without one here, "C" or "POSIX".
int PrimaryLanguageOfLocale(std::string_view locale);
// The two-letter territory of a locale name ("CH" of "de_CH.UTF-8"), empty when it has none.
std::string RegionOfLocale(std::string_view locale);
// The locale that decides the interface texts: LC_ALL, else LC_MESSAGES, else LANG.
std::string ProcessMessagesLocale();

// The English name of the language the first matching rule selects, empty when none matches.
// An installer language other than those of the rules counts as 1033 (English).
std::wstring FirstRunLanguageName(uint32_t installLanguage, int systemLanguage, int userLanguage,
                                  std::string_view region);

// On the first run (no "Options\General\Version" key below the settings path yet) writes the version
// key's "Number" and returns the language the rules choose for the locale; on any later run returns
// an empty name and changes nothing.
std::wstring ChooseFirstRunLanguageName(CRegistrySettings& settings, uint32_t versionNumber,
                                        std::string_view locale);
