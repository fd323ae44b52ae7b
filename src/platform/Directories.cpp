#include "platform/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/UniqueFd.h"

namespace ondrevo::platform {

bool CreateFolderChain(const std::string& base, const std::vector<std::string>& parts, unsigned mode,
                       bool followLinks)
{
    CUniqueFd folder(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsValid())
        return false;
    const int enterFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    for (const std::string& part : parts) {
        if (mkdirat(folder.Get(), part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
        CUniqueFd next(openat(folder.Get(), part.c_str(), enterFlags));
        if (!next.IsValid())
            return false;
        folder = std::move(next);
    }
    return true;
}

} // namespace ondrevo::platform
