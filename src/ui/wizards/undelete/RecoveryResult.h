#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrevo::undelete {

// How a run went: files written whole, files written with zeros standing in for sectors that
// could not be read, files written shorter than their records state because their source holds no
// more of them (paths in the result folder; a file may be in both lists), files not written.
struct RecoveryOutcome
{
    uint32_t FilesWhole = 0;
    std::vector<std::string> FilesWithHoles;
    uint32_t FilesFailed = 0;
    std::vector<std::string> FilesWrittenShort;
};

// One line of the result page's list of files written incompletely: its path and what it lacks.
struct IncompleteFileLine
{
    std::string Path;
    std::wstring What;
};

// The result page's message: the success text when every file was written whole; else, a line
// each, how many were written whole, how many with unreadable parts, how many shorter than their
// records state (the page lists both kinds), and how many failed with where the log that names each
// of them and says why is (or that it is off). Each count is worded as English has it: "1 of the
// selected files was", "3 of the selected files were", "None of ...".
std::wstring RecoveryResultMessage(const RecoveryOutcome& outcome, const std::wstring& logFile);

// The list below the message: each incompletely written file once, in the order written, with what
// it lacks.
std::vector<IncompleteFileLine> IncompleteFileLines(const RecoveryOutcome& outcome);

// The folder the writer fills: "<result folder><short name>_UNDELETED".
std::string ResultsFolderPath(const std::string& resultFolder, const std::string& shortName);

// Only a folder that exists and is not itself a symbolic link is handed to the desktop: a file of
// that name (a planted launcher, say) would be run, not shown.
bool IsOpenableFolder(const std::string& path);

} // namespace ondrevo::undelete
