#include "ui/main/preferences/PreferenceValues.h"

#include "foundation/LogFile.h"
#include "foundation/ProgramInfo.h"
#include "foundation/RegistrySettings.h"
#include "ui/main/filter/FilterTimes.h"

namespace {

const wchar_t kLogFileKey[] = L"Options\\Preferences\\Log File";
constexpr size_t kMaxLogNameLength = 1023;

} // namespace

std::optional<std::wstring> ClampedDefaultSizeText(std::wstring_view text)
{
    const uint64_t megabytes = LeadingNumber(text);
    if (megabytes == 0)
        return L"1";
    if (megabytes > 32)
        return L"32";
    return std::nullopt;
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
    if (name.size() > kMaxLogNameLength)
        name.resize(kMaxLogNameLength);
    settings.SetString(kLogFileKey, L"Name", name, true);

    uint32_t mode = selectedMode.value_or(kept.Mode);
    if (name.empty())
        mode = 0;
    if (mode == kept.Mode && !selectedMode)
        return;
    if (mode != kept.Mode)
        settings.SetDword(kLogFileKey, L"Mode", mode, true);

    // A stored mode outside 1-4 left the log closed, as mode 0 does.
    const uint32_t oldMode = kept.Mode <= 4 ? kept.Mode : 0;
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
