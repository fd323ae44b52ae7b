/*
 * Gives POSIX access to sources and to output images. A source is opened read-only only after its
 * type is checked, sized with fstat or block-device ioctls, and read with pread through ReadAt,
 * which retries until done, or ReadAtOnce, which makes one request. Both count their reads and
 * honour an optional filter that can cut a read short. CDirectDeviceReader reopens a block device
 * with O_DIRECT and passes unaligned requests through a per-thread aligned buffer.
 */
#include "platform/DeviceFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace ondrevo::platform {

namespace {

// Atomic, so a filter can be set while other threads read; null means no filter.
std::atomic<ReadFilter> g_readFilter{nullptr};
// Bumped with relaxed order by CountedRead; comparing the two counters shows whether a read is in
// progress.
std::atomic<uint64_t> g_readsBegun{0};
std::atomic<uint64_t> g_readsEnded{0};

// Counts one read from its start to its end.
struct CountedRead
{
    // Built at the top of ReadAt and ReadAtOnce, it counts the end of the read on every return
    // path, so Begun minus Ended is the number of reads under way.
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
    // stat comes before open so that a FIFO or a socket is refused before open could wait on it.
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
    // With the type known, the descriptor goes back to ordinary blocking reads; if that fails, the
    // source is refused.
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
        // BLKSSZGET fills an int and BLKGETSIZE64 a 64-bit byte count; if either fails, geometry
        // is left untouched.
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
    // The filter can only lower the count: min keeps readable at or below count.
    if (const ReadFilter filter = g_readFilter.load(std::memory_order_relaxed))
        readable = static_cast<size_t>(std::min<uint64_t>(count, filter(fd, position, count)));
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < readable) {
        const uint64_t at = position + done;
        // pread takes a signed off_t, so a position beyond INT64_MAX stops the read with
        // EOVERFLOW.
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
        // End of data: errno 0 tells the caller that the short count is not an error.
        if (got == 0) {
            errno = 0;
            break;
        }
        done += static_cast<size_t>(got);
    }
    // The read got all the filter allowed but less than was asked, so it reports EIO as an
    // unreadable sector would: count 4096 with 1024 allowed returns 1024 and sets EIO.
    if (done == readable && readable < count)
        errno = EIO;
    return done;
}

size_t ReadAtOnce(int fd, uint64_t position, void* buffer, size_t count)
{
    const CountedRead counted;
    size_t readable = count;
    if (const ReadFilter filter = g_readFilter.load(std::memory_order_relaxed))
        readable = static_cast<size_t>(std::min<uint64_t>(count, filter(fd, position, count)));
    // When the filter allows nothing, the read fails at once with EIO and issues no zero-byte
    // pread.
    if (readable == 0 && count != 0) {
        errno = EIO;
        return 0;
    }
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        errno = EOVERFLOW;
        return 0;
    }
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, readable, static_cast<off_t>(position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return 0;
        // A zero return for a non-empty request means end of data and sets errno to 0; a short
        // positive count leaves errno as it was.
        if (got == 0 && readable != 0)
            errno = 0;
        return static_cast<size_t>(got);
    }
}

bool IdentifySource(int fd, SourceIdentity& identity)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return false;
    // Cleared first, so fields a block device cannot give (Inode, ModifiedNs) stay 0, and a failed
    // ioctl leaves its field at the default.
    identity = {};
    if (S_ISBLK(info.st_mode)) {
        identity.Device = info.st_rdev;
        uint64_t sequence = 0;
        if (::ioctl(fd, BLKGETDISKSEQ, &sequence) == 0)
            identity.Sequence = sequence;
        uint64_t size = 0;
        if (::ioctl(fd, BLKGETSIZE64, &size) == 0)
            identity.Size = size;
        int sectorSize = 0;
        if (::ioctl(fd, BLKSSZGET, &sectorSize) == 0 && sectorSize > 0)
            identity.SectorSize = static_cast<uint32_t>(sectorSize);
        return true;
    }
    // For a file, the modification time is folded into one nanosecond count: 3 s and 5 ns give
    // 3000000005.
    identity.Device = info.st_dev;
    identity.Inode = info.st_ino;
    identity.Size = static_cast<uint64_t>(info.st_size);
    identity.ModifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

namespace {

// What a read past the page cache that cannot go straight into the caller's buffer reads through at
// most at once: large enough that a long read goes in few requests.
constexpr size_t DirectBufferBytes = 1024 * 1024;
// O_DIRECT needs the buffer, offset and length aligned to the logical sector; the constructor
// accepts sector sizes only up to this alignment.
constexpr size_t DirectBufferAlignment = 4096;

struct AlignedFree
{
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

// The reading thread's buffer for reads past the page cache (null when none can be had).
uint8_t* ThreadDirectBuffer()
{
    // Allocated on a thread's first bounced read and released with free when the thread exits; a
    // null result from aligned_alloc is kept and reported as ENOMEM.
    thread_local std::unique_ptr<uint8_t, AlignedFree> buffer(
        static_cast<uint8_t*>(std::aligned_alloc(DirectBufferAlignment, DirectBufferBytes)));
    return buffer.get();
}

} // namespace

CDirectDeviceReader::CDirectDeviceReader(int fd)
{
    struct stat info
    {
    };
    int sectorSize = 0;
    // The sector size must fit the alignment and divide the buffer size, so every bounced read of
    // whole sectors starts and ends on aligned bytes.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode) ||
        ::ioctl(fd, BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0 ||
        static_cast<size_t>(sectorSize) > DirectBufferAlignment || DirectBufferBytes % sectorSize != 0)
        return;
    // The same device as fd, whatever its path is now; read-only like every source descriptor.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Opening the /proc link gives a new open file description of the same device, so O_DIRECT
    // here leaves fd's own reads unchanged.
    m_fd.Reset(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_DIRECT));
    struct stat opened
    {
    };
    if (!m_fd.IsValid() || ::fstat(m_fd.Get(), &opened) != 0 || !S_ISBLK(opened.st_mode) ||
        opened.st_rdev != info.st_rdev) {
        m_fd.Reset();
        return;
    }
    m_sectorSize = static_cast<uint32_t>(sectorSize);
}

size_t CDirectDeviceReader::ReadAtOnce(uint64_t position, void* buffer, size_t count) const
{
    if (!IsValid()) {
        errno = EBADF;
        return 0;
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (position % m_sectorSize == 0 && count % m_sectorSize == 0 &&
        reinterpret_cast<uintptr_t>(bytes) % m_sectorSize == 0)
        return ondrevo::platform::ReadAtOnce(m_fd.Get(), position, bytes, count);
    uint8_t* const through = ThreadDirectBuffer();
    if (through == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    const uint64_t end = position + count;
    size_t done = 0;
    while (done < count) {
        // The whole sectors that hold what is still wanted, as many as the buffer takes.
        const uint64_t at = position + done;
        // With 512-byte sectors, position 1000 and count 100: 1000 rounds down to 512 and the end,
        // 1100, rounds up to 1536, so bytes 512-1536 are read and copying starts 488 bytes in.
        const uint64_t first = at / m_sectorSize * m_sectorSize;
        const uint64_t last = std::min<uint64_t>((end + m_sectorSize - 1) / m_sectorSize * m_sectorSize,
                                                 first + DirectBufferBytes);
        const size_t got =
            ondrevo::platform::ReadAtOnce(m_fd.Get(), first, through, static_cast<size_t>(last - first));
        const int error = errno;
        const uint64_t skip = at - first;
        if (got > skip) {
            const size_t usable = static_cast<size_t>(std::min<uint64_t>(got - skip, count - done));
            std::memcpy(bytes + done, through + skip, usable);
            done += usable;
        }
        if (got < last - first) {
            // Short: what failed or ended is not asked again here. Nothing read says why.
            if (done == 0)
                errno = got == 0 ? error : EIO;
            break;
        }
    }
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
    // Only a regular file gets through; a device or a FIFO is refused before ftruncate, so nothing
    // of it is emptied.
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
