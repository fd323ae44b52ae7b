/*
 * Starts a test program in a forked child with chosen descriptors and environment and, on request,
 * as user and group 65534; StopChild sends SIGTERM and then waits, which also reaps it.
 */
#include "support/ChildProgram.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ondrevo::test {

pid_t StartChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const std::filesystem::path& errorFile, int keepFd, bool asNobody)
{
    // Copies whose buffers give execve the non-const pointers it takes; built before fork so the
    // child only makes system calls.
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = environment;
    std::vector<char*> argv;
    for (std::string& argument : argumentTexts)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environmentTexts)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(error, 2);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        // Below 256, only 0, 1, 2 and keepFd stay open in the program.
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd)
                close(fd);
        }
        // Groups go first and the user last, since once the user is changed the process can no
        // longer change its groups. Exit status 120 tells a failed switch apart from 127, a failed
        // execve.
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(120);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

void StopChild(pid_t child)
{
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace ondrevo::test
