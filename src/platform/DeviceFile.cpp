#include "platform/DeviceFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace ondrevo::platform {

namespace {

std::atomic<ReadFilter> g_readFilter{nullptr};
std::atomic<uint64_t> g_readsBegun{0};
std::atomic<uint64_t> g_readsEnded{0};

// Counts one read from its start to its end.
struct CountedRead
{
    CountedRead() { g_readsBegun.fetch_add(1, std::memory_order_relaxed); }
    ~CountedRead() { g_readsEnded.fetch_add(1, std::memory_order_relaxed); }
    CountedRead(const CountedRead&) = delete;
    CountedRead& operator=(const CountedRead&) = delete;
};

bool IsSourceKind(mode_t mode)
{
    return S_ISREG(mode) || S_ISBLK(mode);
}

// Reads and writes on fd wait again, once an open that must not wait is done.
bool ClearNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

} // namespace

void SetReadFilter(ReadFilter filter)
{
    g_readFilter.store(filter);
}

CUniqueFd OpenSourceReadOnly(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return CUniqueFd();
    if (!IsSourceKind(info.st_mode)) {
        errno = ENOTBLK;
        return CUniqueFd();
    }
    // Non-blocking, in case the path was replaced by a FIFO since the check; the type is checked
    // again on what was opened.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.IsValid())
        return fd;
    if (::fstat(fd.Get(), &info) != 0)
        return CUniqueFd();
    if (!IsSourceKind(info.st_mode)) {
        errno = ENOTBLK;
        return CUniqueFd();
    }
    if (!ClearNonBlocking(fd.Get()))
        return CUniqueFd();
    return fd;
}

bool QuerySourceGeometry(int fd, SourceGeometry& geometry)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return false;
    if (S_ISBLK(info.st_mode)) {
        int sectorSize = 0;
        uint64_t size = 0;
        if (::ioctl(fd, BLKSSZGET, &sectorSize) != 0 || ::ioctl(fd, BLKGETSIZE64, &size) != 0)
            return false;
        geometry.SectorSize = static_cast<uint32_t>(sectorSize);
        geometry.Size = size;
        geometry.IsBlockDevice = true;
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        errno = ENOTBLK;
        return false;
    }
    geometry.SectorSize = 512;
    geometry.Size = static_cast<uint64_t>(info.st_size);
    geometry.IsBlockDevice = false;
    return true;
}

SourceReadCounts CountSourceReads()
{
    // Ended first: a read counted as ended has always been counted as begun.
    SourceReadCounts counts;
    counts.Ended = g_readsEnded.load(std::memory_order_relaxed);
    counts.Begun = g_readsBegun.load(std::memory_order_relaxed);
    return counts;
}

size_t ReadAt(int fd, uint64_t position, void* buffer, size_t count)
{
    const CountedRead counted;
    size_t readable = count;
    if (const ReadFilter filter = g_readFilter.load(std::memory_order_relaxed))
        readable = static_cast<size_t>(std::min<uint64_t>(count, filter(fd, position, count)));
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < readable) {
        const uint64_t at = position + done;
        if (at > static_cast<uint64_t>(INT64_MAX)) {
            errno = EOVERFLOW;
            break;
        }
        const ssize_t got = ::pread(fd, bytes + done, readable - done, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (got == 0) {
            errno = 0;
            break;
        }
        done += static_cast<size_t>(got);
    }
    if (done == readable && readable < count)
        errno = EIO;
    return done;
}

CUniqueFd CreateOutputFile(const std::filesystem::path& path)
{
    // No O_TRUNC at open: an existing device must be refused before anything touches it.
    CUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd.IsValid())
        return fd;
    struct stat info
    {
    };
    if (::fstat(fd.Get(), &info) != 0)
        return CUniqueFd();
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return CUniqueFd();
    }
    if (::ftruncate(fd.Get(), 0) != 0)
        return CUniqueFd();
    ClearNonBlocking(fd.Get());
    return fd;
}

} // namespace ondrevo::platform
