/*
 * Runs external tools found on PATH, capturing their standard output through a pipe, and tells
 * whether a tool is on PATH. RunTool blocks until the tool exits and discards its standard error.
 */
#include "support/ExternalTool.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ondrevo::test {

std::optional<std::string> RunTool(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    int fds[2];
    // Both ends close on exec; the dup2 in the spawn actions gives the tool a copy as standard
    // output without that flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see end of file
    // once the tool exits.
    close(fds[1]);
    std::string output;
    if (spawned == 0) {
        char buffer[65536];
        // Reads until end of file, retrying reads cut by signals; another read error stops reading
        // and keeps the output so far.
        for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            output.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fds[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool killed by a signal or exiting non-zero yields nothing, even when it wrote output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

bool ToolAvailable(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    // PATH entries are tried in order and the first where the name is executable gives true; an
    // unset PATH gives false.
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

} // namespace ondrevo::test
