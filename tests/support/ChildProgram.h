#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ondrevo::test {

// Starts a program without a shell and with only the environment given, its standard input and
// output on /dev/null and its standard error into a file; keeps the descriptor keepFd open for it,
// and runs it as the user 65534 when asked. Returns its process id.
pid_t StartChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const std::filesystem::path& errorFile, int keepFd = -1, bool asNobody = false);

// Ends the child (SIGTERM) and waits for it.
void StopChild(pid_t child);

} // namespace ondrevo::test
