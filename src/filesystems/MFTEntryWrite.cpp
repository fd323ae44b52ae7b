#include "filesystems/MFTEntry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr size_t WriteBlockSize = 0x100000;
constexpr int64_t FileTimeTicksPerSecond = 10000000;
constexpr int64_t SecondsFrom1601To1970 = 11644473600;

timespec FileTimeToTimespec(uint64_t fileTime)
{
    timespec time{};
    time.tv_sec =
        static_cast<time_t>(static_cast<int64_t>(fileTime / FileTimeTicksPerSecond) - SecondsFrom1601To1970);
    time.tv_nsec = static_cast<long>((fileTime % FileTimeTicksPerSecond) * 100);
    return time;
}

bool WriteAll(int fd, const uint8_t* data, size_t size, uint64_t position)
{
    while (size > 0) {
        ssize_t written = ::pwrite(fd, data, size, static_cast<off_t>(position));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
        position += static_cast<uint64_t>(written);
    }
    return true;
}

} // namespace

int CMFTEntry::WriteStreamToFile(const std::wstring& name, int outputFd, const std::atomic<int32_t>* cancel,
                                 bool* recovered)
{
    if (recovered)
        *recovered = false;
    // A size the record states but does not back would be written as zeros, as many as it claims.
    const StreamHold hold = StreamHeldBytes(name);
    const uint64_t size = hold.Held;
    if (size == 0 && hold.Stated != 0)
        return -4;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[WriteBlockSize]);
    if (!block)
        return -1;
    bool readFailed = false;
    bool writeFailed = false;
    int writeError = 0;
    for (uint64_t position = 0; position < size && !(cancel && cancel->load());) {
        uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(WriteBlockSize, size - position));
        bool fromDisk = true;
        if (ReadStream(name, block.get(), WriteBlockSize, position, count, cancel) != 0) {
            // Each block stays at its own position: an unreadable one is written as zeros.
            std::memset(block.get(), 0, count);
            readFailed = true;
            fromDisk = false;
        } else if (!m_lastReadComplete) {
            readFailed = true;
            // The block came from the disk where any byte of it was read, zeros included.
            uint64_t unread = 0;
            for (const UnreadableRun& run : m_lastUnread)
                unread += std::min<uint64_t>(run.End, count) - std::min<uint64_t>(run.Start, count);
            fromDisk = unread < count;
        }
        if (cancel && cancel->load())
            break;
        if (!WriteAll(outputFd, block.get(), count, position)) {
            writeFailed = true;
            writeError = errno;
            break;
        }
        if (recovered && fromDisk)
            *recovered = true;
        position += count;
    }

    // Times go on after the data: a later write would reset the modified time.
    uint64_t modified = 0, created = 0, accessed = 0;
    if (GetTimes(&modified, &created, &accessed) == 0) {
        timespec times[2] = {FileTimeToTimespec(accessed), FileTimeToTimespec(modified)};
        ::futimens(outputFd, times);
        // Only a file system that keeps creation times takes this (ntfs-3g); others refuse it.
        uint8_t raw[8];
        for (int i = 0; i < 8; ++i)
            raw[i] = static_cast<uint8_t>(created >> (8 * i));
        ::fsetxattr(outputFd, "system.ntfs_crtime", raw, sizeof raw, 0);
    }
    // The caller reads why the write failed from errno, which setting the times may have changed.
    if (writeFailed) {
        errno = writeError;
        return -3;
    }
    if (hold.Damaged() && !(cancel && cancel->load()))
        return -5;
    return readFailed ? -2 : 0;
}
