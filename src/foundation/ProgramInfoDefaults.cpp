#include "foundation/ProgramInfoDefaults.h"

#include "platform/TextEncoding.h"

// Generated from the build setting ONDREVO_INFO_PASSPHRASE.
extern const char kInfoFilePassphraseText[];

namespace {

// The maker's site: a reserved name, never a real host.
const std::wstring kSite = L"https://www.kelvarn.example";

std::wstring Widen(const char* text)
{
    return ondrevo::Utf8ToWide(text);
}

} // namespace

// The first eight characters are '_' because the reader overwrites the first eight deciphered
// bytes with '_' before it searches for the marker.
const char kInfoFileMarker[] = "________OndrevoInfo3.0__";
static_assert(sizeof kInfoFileMarker == 25, "the marker is 24 characters long");

std::wstring InfoFilePassphrase()
{
    return Widen(kInfoFilePassphraseText);
}

std::vector<std::pair<std::string, std::wstring>> BuiltInProgramInfo()
{
    const std::wstring date = Widen(__DATE__);
    const std::wstring idQuery =
        L"?id=#program_short_name##program_major_version##program_minor_version##location#";
    return {
        {"CompilationDate", date},
        {"CompilationTime", Widen(__TIME__)},
        {"ProgramName", L"Ondrevo"},
        {"ProgramShortName", L"OVQ"},
        {"ProgramMajorVersion", L"3"},
        {"ProgramMinorVersion", L"0"},
        {"SuiteProgramName", L"Ondrevo"},
        {"SuiteMajorVersion", L"3"},
        {"SuiteMinorVersion", L"0"},
        // The copyright years are the build's year; the suite's follow the program's.
        {"ProgramCopyrightYears", date.substr(date.size() - 4)},
        {"SuiteCopyrightYears", L"#program_copyright_years#"},
        {"AuthorName", L"Kelvarn"},
        {"AuthorSite", kSite},
        {"AuthorSiteURL", kSite + L"/" + idQuery},
        {"ProgramInfoPage", kSite + L"/Ondrevo/"},
        {"ProgramInfoPageURL", kSite + L"/Ondrevo/" + idQuery},
        {"ProgramRegistrySettingsPath", L"SOFTWARE\\Kelvarn\\Ondrevo"},
        {"SupportAddress", L"support@kelvarn.example"},
    };
}
