#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ondrevo::platform {

// The user on whose behalf the program runs.
struct InvokingUser
{
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
};

// The user who started the program: SUDO_UID / SUDO_GID or PKEXEC_UID when it runs as root through
// sudo or pkexec, the real user when it does not run as root; nothing for a root login without
// them, or for a user the password database does not know.
std::optional<InvokingUser> FindInvokingUser();

// Runs a desktop helper (mail client, browser, file manager) as the invoking user, never as root
// and never through a shell: the program is looked up on PATH, the arguments pass unchanged, the
// child gets the user's ids, groups, HOME, USER and LOGNAME and keeps the session's variables.
// Waits for it; true when it ran and exited with 0.
bool RunAsInvokingUser(const std::string& program, const std::vector<std::string>& arguments);

} // namespace ondrevo::platform
