#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrevo::undelete {

// How a run went: files written whole, files written with zeros standing in for sectors that
// could not be read (paths in the result folder), files not written.
struct RecoveryOutcome
{
    uint32_t FilesWhole = 0;
    std::vector<std::string> FilesWithHoles;
    uint32_t FilesFailed = 0;
};

// The result page's message: the success text when every file was written whole; else, a line
// each, how many were written whole, how many with unreadable parts (the page lists them), and how
// many failed with where the log that names each of them and says why is (or that it is off).
std::wstring RecoveryResultMessage(const RecoveryOutcome& outcome, const std::wstring& logFile);

// The folder the writer fills: "<result folder><short name>_UNDELETED".
std::string ResultsFolderPath(const std::string& resultFolder, const std::string& shortName);

// Only a folder that exists and is not itself a symbolic link is handed to the desktop: a file of
// that name (a planted launcher, say) would be run, not shown.
bool IsOpenableFolder(const std::string& path);

} // namespace ondrevo::undelete
