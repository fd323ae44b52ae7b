#pragma once

#include <cstdint>
#include <string>

namespace ondrevo::undelete {

// The result page's message: the success text when every file was written, else how many failed
// and where the log that names each of them and says why is (or that it is off).
std::wstring RecoveryResultMessage(uint32_t filesFailed, const std::wstring& logFile);

// The folder the writer fills: "<result folder><short name>_UNDELETED".
std::string ResultsFolderPath(const std::string& resultFolder, const std::string& shortName);

// Only a folder that exists and is not itself a symbolic link is handed to the desktop: a file of
// that name (a planted launcher, say) would be run, not shown.
bool IsOpenableFolder(const std::string& path);

} // namespace ondrevo::undelete
