/*
 * Picks the interface language for a first run from kRules, using the installer's language id kept
 * in the settings and the primary language and territory of a locale name. The rules are tried in
 * table order, and the first one that matches wins. ChooseFirstRunLanguageName writes the version
 * key before it chooses, so only the first call on a settings store returns a name.
 */
#include "ui/main/FirstRunLanguage.h"

#include "foundation/RegistrySettings.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr uint32_t kEnglishInstaller = 1033;

// Each rule holds the installer ids that select its language outright. For an English installer
// only, it also holds the primary language id and the territories that select it.
struct FirstRunRule
{
    const wchar_t* Name;
    std::initializer_list<uint32_t> InstallLanguages;
    int PrimaryLanguage;
    std::initializer_list<const char*> Regions;
};

// Order matters: for an English installer and locale fr_CH, the German rule comes first and its
// region CH matches, so German is chosen.
const FirstRunRule kRules[] = {
    {L"German", {1031}, 7, {"DE", "CH", "AT", "LU", "LI"}},
    {L"Spanish",
     {1034},
     10,
     {"ES", "MX", "AR", "BO", "CL", "CO", "CR", "CU", "DO", "EC", "SV", "GT", "HN", "NI", "PA", "PY", "PE",
      "UY", "VE"}},
    {L"French", {1036}, 12, {"FR", "GF", "GP", "MQ", "MC", "MA", "CI", "CG", "NE", "SN", "HT"}},
    {L"Russian", {1049}, 25, {"RU", "UA", "KZ", "BY", "MD"}},
    {L"Turkish", {1055}, 31, {"TR"}},
    {L"Italian", {1040}, 16, {"IT", "SM"}},
    {L"Portuguese", {2070, 1046}, 22, {"PT", "BR", "AO", "MZ"}},
};

bool IsRuleInstaller(uint32_t language)
{
    for (const FirstRunRule& rule : kRules)
        if (std::find(rule.InstallLanguages.begin(), rule.InstallLanguages.end(), language) !=
            rule.InstallLanguages.end())
            return true;
    return false;
}

// The language part of a locale name: up to '_', '.' or '@'.
std::string_view LanguagePart(std::string_view locale)
{
    // With no separator, find_first_of gives npos and the whole name is kept: C stays C, and
    // de_CH.UTF-8 gives de.
    return locale.substr(0, locale.find_first_of("_.@"));
}

// The installer's language id as the decimal text stored under "Options"; 1033 when unreadable.
uint32_t StoredInstallLanguage(CRegistrySettings& settings)
{
    ondrevo::platform::RegistryValue value;
    if (settings.KeyStore().QueryValue(settings.StoreKey(L"Options"), L"InstallLanguage", value) != 0 ||
        (value.Type != ondrevo::platform::REG_SZ && value.Type != ondrevo::platform::REG_EXPAND_SZ))
        return kEnglishInstaller;
    const std::wstring text = ondrevo::Utf16LEToWide(value.Data.data(), value.Data.size());
    // Text that is not a number converts to 0. No rule carries 0, so FirstRunLanguageName treats
    // it as English.
    return static_cast<uint32_t>(std::wcstoul(text.c_str(), nullptr, 10));
}

} // namespace

int PrimaryLanguageOfLocale(std::string_view locale)
{
    // en maps to 9, which no rule carries, so an English locale is decided by its territory alone.
    static const std::pair<const char*, int> kLanguages[] = {{"de", 7},  {"en", 9},  {"es", 10}, {"fr", 12},
                                                             {"it", 16}, {"pt", 22}, {"ru", 25}, {"tr", 31}};
    const std::string_view language = LanguagePart(locale);
    for (const auto& [code, id] : kLanguages)
        if (language == code)
            return id;
    return 0;
}

std::string RegionOfLocale(std::string_view locale)
{
    const size_t underscore = locale.find('_');
    // The underscore must end the language part. In de.UTF-8_x the first separator is the dot, so
    // there is no territory.
    if (underscore == std::string_view::npos || underscore != LanguagePart(locale).size())
        return {};
    std::string_view region = locale.substr(underscore + 1);
    region = region.substr(0, region.find_first_of(".@"));
    // Only two-letter territories count: es_419 gives empty, and de_ch@euro gives CH.
    if (region.size() != 2)
        return {};
    std::string upper(region);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

std::string ProcessMessagesLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable is skipped as if it were unset.
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

std::wstring FirstRunLanguageName(uint32_t installLanguage, int systemLanguage, int userLanguage,
                                  std::string_view region)
{
    const uint32_t language = IsRuleInstaller(installLanguage) ? installLanguage : kEnglishInstaller;
    for (const FirstRunRule& rule : kRules) {
        if (std::find(rule.InstallLanguages.begin(), rule.InstallLanguages.end(), language) !=
            rule.InstallLanguages.end())
            return rule.Name;
        // When the installer is a rule's own, no other rule may match by locale, so the loop only
        // moves on to reach that rule.
        if (language != kEnglishInstaller)
            continue;
        if (systemLanguage == rule.PrimaryLanguage || userLanguage == rule.PrimaryLanguage)
            return rule.Name;
        for (const char* code : rule.Regions)
            if (!region.empty() && region == code)
                return rule.Name;
    }
    return {};
}

std::wstring ChooseFirstRunLanguageName(CRegistrySettings& settings, uint32_t versionNumber,
                                        std::string_view locale)
{
    ondrevo::platform::CKeyStore& store = settings.KeyStore();
    const std::wstring versionKey = settings.StoreKey(L"Options\\General\\Version");
    if (store.OpenKey(versionKey))
        return {};
    store.CreateKey(versionKey);
    store.SetValue(versionKey, L"Number", ondrevo::platform::RegistryValue::Dword(versionNumber));

    // The system and the user language are both the process locale's here.
    const int language = PrimaryLanguageOfLocale(locale);
    return FirstRunLanguageName(StoredInstallLanguage(settings), language, language, RegionOfLocale(locale));
}
