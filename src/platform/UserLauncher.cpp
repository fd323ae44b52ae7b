/*
 * Finds the user who started the program and runs a helper as that user. FindInvokingUser reads
 * the sudo and pkexec id variables and looks the id up in the password database. RunAsInvokingUser
 * resolves the program on PATH, builds the group, environment and argument arrays, and forks. The
 * child drops to the user's ids and execs, while the parent waits.
 */
#include "platform/UserLauncher.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace ondrevo::platform {

namespace {

std::optional<unsigned long> NumberFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Only a whole decimal number is accepted: "1000" gives 1000, while "1000x" or an overflowing
    // value gives nothing.
    const unsigned long number = std::strtoul(value, &end, 10);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return number;
}

std::optional<InvokingUser> UserFromDatabase(uid_t uid)
{
    // getpwuid_r puts the entry's strings in this buffer; they are copied into InvokingUser's
    // strings before the buffer goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return InvokingUser{found->pw_uid, found->pw_gid, found->pw_name, found->pw_dir};
}

// The program's full path from PATH, found before the fork (the child may only make safe calls).
std::string FindOnPath(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= bound lets a trailing empty entry be seen, and that entry is skipped like any folder
    // that is not absolute.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder.front() != '/')
            continue; // a relative PATH entry would depend on the working folder
        const std::string candidate = folder + "/" + program;
        struct stat status
        {
        };
        // The first regular file with any execute bit wins; an empty result makes
        // RunAsInvokingUser return false.
        if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) != 0)
            return candidate;
    }
    return {};
}

} // namespace

std::optional<InvokingUser> FindInvokingUser()
{
    if (geteuid() != 0)
        return UserFromDatabase(getuid());
    std::optional<unsigned long> uid = NumberFromEnvironment("SUDO_UID");
    if (!uid)
        uid = NumberFromEnvironment("PKEXEC_UID");
    // With neither variable set, or with uid 0, there is no other user to return.
    if (!uid || *uid == 0)
        return std::nullopt;
    std::optional<InvokingUser> user = UserFromDatabase(static_cast<uid_t>(*uid));
    if (user) {
        // SUDO_GID replaces the database's primary group when it is set; no group variable is read
        // for pkexec.
        if (const std::optional<unsigned long> gid = NumberFromEnvironment("SUDO_GID"))
            user->gid = static_cast<gid_t>(*gid);
    }
    return user;
}

bool RunAsInvokingUser(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::optional<InvokingUser> user = FindInvokingUser();
    if (!user)
        return false;
    const std::string path = FindOnPath(program);
    if (path.empty())
        return false;

    // Everything the child needs is made before the fork.
    const bool changeUser = geteuid() == 0;
    std::vector<gid_t> groups(64);
    if (changeUser) {
        int count = static_cast<int>(groups.size());
        // When 64 slots are too few, getgrouplist fails and sets count to the number needed, so
        // the second call has room for all of them.
        if (getgrouplist(user->name.c_str(), user->gid, groups.data(), &count) < 0) {
            groups.resize(static_cast<size_t>(count));
            if (getgrouplist(user->name.c_str(), user->gid, groups.data(), &count) < 0)
                return false;
        }
        groups.resize(static_cast<size_t>(count));
    }
    std::vector<std::string> environment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("USER=", 0) != 0 && entry.rfind("LOGNAME=", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("HOME=" + user->home);
    environment.push_back("USER=" + user->name);
    environment.push_back("LOGNAME=" + user->name);
    std::vector<char*> environmentPointers;
    for (std::string& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    std::vector<std::string> argumentTexts{program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argumentPointers;
    for (std::string& argument : argumentTexts)
        argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);

    // Between fork and exec the child only calls setgroups, setgid, setuid, execve and _exit on
    // data made above.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Groups first, then the group, then the user: each step needs the rights the next removes.
        if (changeUser && (setgroups(groups.size(), groups.data()) != 0 || setgid(user->gid) != 0 ||
                           setuid(user->uid) != 0))
            _exit(126);
        execve(path.c_str(), argumentPointers.data(), environmentPointers.data());
        _exit(127);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it; true comes only from a normal exit with
    // status 0.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ondrevo::platform
