#include "platform/KeyStoreFile.h"

#include "platform/ReadAll.h"
#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace ondrevo::platform {

namespace {

constexpr off_t kLargestStoreFile = 16 * 1024 * 1024;

bool IsOwnFolder(const std::filesystem::path& folder)
{
    struct stat info;
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Makes the folder (and any missing folder above it) with mode 0700, and insists that the store's
// own folder is a real folder of the effective user. A folder that was there already keeps its
// mode: it may be shared (a sticky or world-writable one such as /tmp), and closing it would lock
// everyone else out; the store file itself is always 0600.
bool PrepareFolder(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return IsOwnFolder(folder);
}

// A folder that is missing but would be made inside the effective user's own folders: the XDG rules
// ask for $XDG_CONFIG_HOME to be created (0700) when it is set and missing. Below another user's
// folder (a run through sudo that kept the caller's environment) it is not.
bool IsMissingBelowOwnFolder(const std::filesystem::path& folder)
{
    struct stat info;
    if (::lstat(folder.c_str(), &info) == 0 || errno != ENOENT)
        return false;
    std::filesystem::path existing = folder.parent_path();
    while (::lstat(existing.c_str(), &info) != 0) {
        if (errno != ENOENT || existing == existing.parent_path())
            return false;
        existing = existing.parent_path();
    }
    return IsOwnFolder(existing);
}

} // namespace

std::filesystem::path UserConfigFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') {
        const std::filesystem::path folder = std::filesystem::path(xdg).lexically_normal();
        if (IsOwnFolder(folder) || IsMissingBelowOwnFolder(folder))
            return folder;
    }
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/')
        return std::filesystem::path(found->pw_dir) / ".config";
    // No home: a folder of the user's own in the temporary folder keeps the store working.
    return std::filesystem::path("/tmp") / ("ondrevo-" + std::to_string(::geteuid()));
}

StoreFileState ReadStoreFile(const std::filesystem::path& file, std::string& content)
{
    std::filesystem::path folder = file.parent_path();
    struct stat folderInfo;
    if (::lstat(folder.c_str(), &folderInfo) != 0)
        return StoreFileState::Absent;
    if (!IsOwnFolder(folder))
        return StoreFileState::FolderUnusable;

    CUniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid()) {
        if (errno == ENOENT)
            return StoreFileState::Absent;
        return errno == ELOOP ? StoreFileState::Foreign : StoreFileState::Damaged;
    }
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0)
        return StoreFileState::Damaged;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return StoreFileState::Foreign;
    if (info.st_size > kLargestStoreFile)
        return StoreFileState::Damaged;

    if (!ReadAll(fd.Get(), content, static_cast<size_t>(kLargestStoreFile)))
        return StoreFileState::Damaged;
    return StoreFileState::Read;
}

std::filesystem::path MoveStoreFileAside(const std::filesystem::path& file, const char* reason)
{
    std::time_t now = std::time(nullptr);
    struct tm local;
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = file.string() + "." + reason + "-" + stamp;
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool ReplaceStoreFile(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::path folder = file.parent_path();
    if (!PrepareFolder(folder))
        return false;

    std::string temporary = folder.string();
    temporary.append("/.").append(file.filename().string()).append(".XXXXXX");
    CUniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.IsValid())
        return false;
    bool written = ::fchmod(fd.Get(), 0600) == 0 && WriteAll(fd.Get(), content.data(), content.size()) &&
                   ::fsync(fd.Get()) == 0;
    fd.Reset();
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    CUniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.IsValid())
        ::fsync(folderFd.Get());
    return true;
}

} // namespace ondrevo::platform
