/*
 * Reads descriptors and regular files whole into a string under a byte limit. ReadRegularFile
 * opens the file without blocking, checks its kind and size with fstat, then hands the descriptor
 * to ReadAll, whose loop appends chunks until end of file.
 */
#include "platform/ReadAll.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ondrevo::platform {

bool ReadAll(int fd, std::string& content, size_t limit)
{
    content.clear();
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        content.append(chunk, static_cast<size_t>(got));
        // The check comes after appending, so content may briefly hold up to one chunk beyond
        // limit before false is returned.
        if (content.size() > limit)
            return false;
    }
}

FileRead ReadRegularFile(const std::filesystem::path& path, std::string& content, size_t limit)
{
    content.clear();
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsValid())
        return FileRead::NotOpened;
    struct stat info;
    // The size check refuses early; ReadAll's own limit still stops a file that grows while it is
    // read.
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<uint64_t>(info.st_size) > limit || !ReadAll(fd.Get(), content, limit)) {
        content.clear();
        return FileRead::Refused;
    }
    return FileRead::Read;
}

} // namespace ondrevo::platform
