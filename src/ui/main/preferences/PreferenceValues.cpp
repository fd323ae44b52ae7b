/*
 * Helpers for the preferences pages. They clamp the default-size text, turn a bar-separated file
 * dialog filter into Qt name filters, and store a log-file choice under kLogFileKey. Storing the
 * choice also opens, reopens, switches or closes the log to match it.
 */
#include "ui/main/preferences/PreferenceValues.h"

#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/filter/FilterTimes.h"

#include <vector>

namespace {

const wchar_t kLogFileKey[] = L"Options\\Preferences\\Log File";
constexpr size_t kMaxLogNameLength = 1023;

} // namespace

std::optional<std::wstring> ClampedDefaultSizeText(std::wstring_view text)
{
    // Returns a replacement text only when the number is outside 1-32: "0" becomes "1" and "50"
    // becomes "32", while "8" gives nullopt and the text stays as typed.
    const uint64_t megabytes = LeadingNumber(text);
    if (megabytes == 0)
        return L"1";
    if (megabytes > 32)
        return L"32";
    return std::nullopt;
}

std::wstring QtNameFilters(std::wstring_view filter)
{
    std::vector<std::wstring> pieces;
    size_t start = 0;
    // Splits at each '|'; a trailing bar leaves an empty last piece. Example: "Text files
    // (*.txt)|*.txt|All files|*.*|" gives "Text files (*.txt)", "*.txt", "All files", "*.*" and
    // "".
    while (start <= filter.size()) {
        const size_t bar = filter.find(L'|', start);
        pieces.emplace_back(
            filter.substr(start, bar == std::wstring_view::npos ? std::wstring_view::npos : bar - start));
        if (bar == std::wstring_view::npos)
            break;
        start = bar + 1;
    }
    std::wstring result;
    // Pieces are read in description/pattern pairs; an odd last piece is ignored, and a pair with
    // both parts empty ends the list. The example becomes "Text files (*.txt);;All files (*)".
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
        std::wstring description = pieces[i];
        std::wstring patterns = pieces[i + 1];
        if (description.empty() && patterns.empty())
            break;
        // A trailing parenthesised part is dropped so it is not repeated before the rebuilt
        // pattern list.
        if (description.size() > 1 && description.back() == L')') {
            const size_t open = description.rfind(L'(');
            if (open != std::wstring::npos)
                description.erase(open);
        }
        while (!description.empty() && description.back() == L' ')
            description.pop_back();
        for (size_t at = patterns.find(L"*.*"); at != std::wstring::npos; at = patterns.find(L"*.*", at))
            patterns.replace(at, 3, L"*");
        // Semicolons between patterns become spaces, the separator within one Qt filter.
        for (wchar_t& c : patterns)
            if (c == L';')
                c = L' ';
        if (!result.empty())
            result += L";;";
        result += description + L" (" + patterns + L")";
    }
    return result;
}

int OpenLogWithProgramInfo(CLogFile& log, const std::wstring& name, uint32_t mode)
{
    return log.Open(name, static_cast<LogMode>(mode), theProgramInfo.GetValue("ProgramName"),
                    theProgramInfo.GetValue("ProgramMajorVersion"),
                    theProgramInfo.GetValue("ProgramMinorVersion"), theProgramInfo.GetValue("AuthorName"),
                    theProgramInfo.GetValue("AuthorSite"), theProgramInfo.GetValue("CompilationDate"),
                    theProgramInfo.GetValue("CompilationTime"));
}

void CommitLogFileChoice(CRegistrySettings& settings, CLogFile& log, const LogFileChoice& kept,
                         std::optional<uint32_t> selectedMode, std::wstring name)
{
    // The name is cut to 1023 characters before it is stored.
    if (name.size() > kMaxLogNameLength)
        name.resize(kMaxLogNameLength);
    settings.SetString(kLogFileKey, L"Name", name, true);

    // With no selection, the stored mode stays; an empty name forces mode 0, which leaves the log
    // closed.
    uint32_t mode = selectedMode.value_or(kept.Mode);
    if (name.empty())
        mode = 0;
    // The name is already stored; when the mode was neither chosen nor changed, there is nothing
    // more to do.
    if (mode == kept.Mode && !selectedMode)
        return;
    // The mode is written only when it differs from the stored one.
    if (mode != kept.Mode)
        settings.SetDword(kLogFileKey, L"Mode", mode, true);

    // A stored mode outside 1-4 left the log closed, as mode 0 does.
    const uint32_t oldMode = kept.Mode <= 4 ? kept.Mode : 0;
    // If both old and new modes are on, the log is reopened only when the name changed, then takes
    // the mode. If it is only newly on, it opens; if it is now off, it closes. Example: a stored
    // mode of 7 counts as off, so choosing mode 2 opens the log without closing it first.
    if (mode != 0 && oldMode != 0) {
        if (name != kept.Name) {
            log.Close();
            OpenLogWithProgramInfo(log, name, mode);
        }
        log.SetMode(static_cast<LogMode>(mode));
    } else if (mode != 0) {
        OpenLogWithProgramInfo(log, name, mode);
    } else if (oldMode != 0) {
        log.Close();
    }
}
