#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CLogFile;
class CRegistrySettings;

// What the preferences pages decide, kept apart from their widgets.

// The default size field holds 1 to 32 (MB): the text that replaces an edited one, nothing when the
// text may stay. A text without leading digits reads 0 and becomes "1".
std::optional<std::wstring> ClampedDefaultSizeText(std::wstring_view text);

// The log file's name and mode as the settings hold them, read when the page opens.
struct LogFileChoice
{
    std::wstring Name;
    uint32_t Mode = 0;
};

// Stores the page's choice and brings the log in line with it. The name is always stored; an empty
// name forces mode 0; the mode is stored only when it changed. A mode the list does not offer
// (nothing selected) keeps the stored mode and leaves the log as it is.
void CommitLogFileChoice(CRegistrySettings& settings, CLogFile& log, const LogFileChoice& kept,
                         std::optional<uint32_t> selectedMode, std::wstring name);

// A chooser filter text in the "Description|patterns|...||" form as Qt's name filters
// ("Description (patterns);;..."): a description's own "(...)" is replaced by the patterns, and "*.*"
// matches every name, as it does on Windows.
std::wstring QtNameFilters(std::wstring_view filter);

// Opens the log with the program-information values its header names.
int OpenLogWithProgramInfo(CLogFile& log, const std::wstring& name, uint32_t mode);
