/*
 * Tests values from the override file before they replace built-in ones. IsAcceptableProgramInfo
 * picks a test by key name and lets every other key through. The tests are built from small scans
 * for control characters, blanks and a case-blind prefix.
 */
#include "foundation/ProgramInfoChecks.h"

#include <cwctype>

namespace {

bool HasControlCharacter(const std::wstring& text)
{
    // Control characters here are those below 0x20 and DEL (0x7F).
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool HasBlank(const std::wstring& text)
{
    // The no-break space 0xA0 counts as a blank as well as whatever iswspace reports.
    for (wchar_t c : text)
        if (std::iswspace(static_cast<wint_t>(c)) || c == 0xA0)
            return true;
    return false;
}

bool StartsWithCaseBlind(const std::wstring& text, const std::wstring& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(prefix[i]))
            return false;
    return true;
}

bool IsWebAddress(const std::wstring& value)
{
    return (StartsWithCaseBlind(value, L"http://") || StartsWithCaseBlind(value, L"https://")) &&
           !HasControlCharacter(value) && !HasBlank(value);
}

bool IsPlainName(const std::wstring& value)
{
    // Rejects both slash kinds and any "..", wherever they stand in the name.
    return !value.empty() && !HasControlCharacter(value) &&
           value.find_first_of(L"/\\") == std::wstring::npos && value.find(L"..") == std::wstring::npos;
}

bool IsBareMailAddress(const std::wstring& value)
{
    return !value.empty() && !HasControlCharacter(value) && !HasBlank(value);
}

} // namespace

bool IsRelativeKeyPath(const std::wstring& path)
{
    if (path.empty() || HasControlCharacter(path))
        return false;
    size_t start = 0;
    // Splits on backslashes: "SOFTWARE\Kelvarn\Ondrevo" passes, while a leading, trailing or
    // doubled backslash yields an empty part and fails. A forward slash is not a separator, and a
    // part such as "..x" passes because only an exact ".." is refused.
    for (;;) {
        size_t end = path.find(L'\\', start);
        std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part.empty() || part == L"..")
            return false;
        if (end == std::wstring::npos)
            return true;
        start = end + 1;
    }
}

bool IsAcceptableProgramInfo(const std::string& key, const std::wstring& value)
{
    if (key == "ProgramRegistrySettingsPath")
        return IsRelativeKeyPath(value);
    if (key == "ProgramShortName")
        return IsPlainName(value);
    if (key == "AuthorSite" || key == "AuthorSiteURL" || key == "ProgramInfoPage" ||
        key == "ProgramInfoPageURL")
        return IsWebAddress(value);
    if (key == "SupportAddress")
        return IsBareMailAddress(value);
    return true;
}
