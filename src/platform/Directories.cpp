/*
 * Creates and enters a chain of folders one name at a time, resolving each mkdirat and openat
 * relative to the descriptor of the folder above. CreateFolderChain starts from a path and reports
 * only success or failure. OpenFolderChain starts from a duplicate of the caller's descriptor, so
 * the caller's descriptor stays open, and it returns the last folder it opened.
 */
#include "platform/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/UniqueFd.h"

namespace ondrevo::platform {

namespace {

CUniqueFd EnterChain(CUniqueFd folder, const std::vector<std::string>& parts, unsigned mode, bool followLinks)
{
    const int enterFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    for (const std::string& part : parts) {
        if (!folder.IsValid())
            break;
        // An existing part (EEXIST) is accepted here; the O_DIRECTORY open that follows then
        // rejects a part that is not a folder.
        if (mkdirat(folder.Get(), part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return CUniqueFd();
        folder = CUniqueFd(openat(folder.Get(), part.c_str(), enterFlags));
    }
    return folder;
}

} // namespace

bool CreateFolderChain(const std::string& base, const std::vector<std::string>& parts, unsigned mode,
                       bool followLinks)
{
    CUniqueFd folder(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return EnterChain(std::move(folder), parts, mode, followLinks).IsValid();
}

CUniqueFd OpenFolderChain(int baseFolder, const std::vector<std::string>& parts, unsigned mode)
{
    return EnterChain(CUniqueFd(fcntl(baseFolder, F_DUPFD_CLOEXEC, 0)), parts, mode, false);
}

} // namespace ondrevo::platform
