#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "platform/UniqueFd.h"

// Access to sources (block devices and image files) and to the image files the program writes.
// Sources are only ever opened read-only; nothing here can write to one.
namespace ondrevo::platform {

// Opens a source for reading. Only a regular file or a block device is opened: anything else (a
// FIFO, a socket, a character device, a folder) is refused with errno ENOTBLK, and nothing opened
// here can block, whatever the path turns out to be. Invalid (errno set) on failure.
CUniqueFd OpenSourceReadOnly(const std::filesystem::path& path);

struct SourceGeometry
{
    uint32_t SectorSize = 512;
    uint64_t Size = 0; // bytes
    bool IsBlockDevice = false;
};

// The kernel's logical sector size and byte size for a block device; 512-byte sectors and the file
// size for anything else. False (errno set) when the kernel does not answer.
bool QuerySourceGeometry(int fd, SourceGeometry& geometry);

// Reads count bytes at a 64-bit position, retrying interrupted and partial reads. Returns the bytes
// read; fewer means end of data or an error (errno set, 0 at the end of data).
size_t ReadAt(int fd, uint64_t position, void* buffer, size_t count);

// How many reads of ReadAt and ReadAtOnce have begun and ended in the process so far: a thread inside a read
// (of a failing disk, which may take seconds) is at work though it shows nothing else meanwhile.
struct SourceReadCounts
{
    uint64_t Begun = 0;
    uint64_t Ended = 0;
};
SourceReadCounts CountSourceReads();

// What a source is, whichever descriptor reads it: the same disk or image file gives the same
// identity to every descriptor opened on it during the program's run, and a disk attached anew (a
// loop device set up again, a stick plugged in again) or an image file written anew gives another.
struct SourceIdentity
{
    uint64_t Device = 0;   // the block device's number, or the file system's that holds the file
    uint64_t Inode = 0;    // the file's inode; 0 for a block device
    uint64_t Sequence = 0; // the kernel's count of attached disks at this one's attach; 0 for a file
    uint64_t Size = 0;
    int64_t ModifiedNs = 0;    // a file's last change
    uint32_t SectorSize = 512; // a block device's logical sector; 512 for a file

    auto operator<=>(const SourceIdentity&) const = default;
};
// False (errno set) when fd cannot be asked.
bool IdentifySource(int fd, SourceIdentity& identity);

// Reads a block device past the page cache: a buffered read of a device fails a whole page of
// sectors when one of them cannot be read, reads ahead into sectors nobody asked for, and asks the
// kernel again for a page that failed before it returns; a read through this asks the device for
// exactly the whole logical sectors that hold what is wanted, once. Reads go through a descriptor of
// its own (opened with O_DIRECT on the device fd is open on, closed with this). A read of whole,
// aligned sectors into an aligned buffer goes straight into that buffer in one request; any other
// goes through a buffer of the reading thread's own and is copied out. Any position and count will
// do, and any number of threads may read through one reader at once.
class CDirectDeviceReader
{
public:
    // Invalid (IsValid false) for anything but a block device, or where the device refuses O_DIRECT.
    explicit CDirectDeviceReader(int fd);
    CDirectDeviceReader(const CDirectDeviceReader&) = delete;
    CDirectDeviceReader& operator=(const CDirectDeviceReader&) = delete;

    bool IsValid() const { return m_fd.IsValid(); }
    // The device's logical sector size: the least it reads alone.
    uint32_t SectorSize() const { return m_sectorSize; }
    // As ReadAtOnce.
    size_t ReadAtOnce(uint64_t position, void* buffer, size_t count) const;

private:
    CUniqueFd m_fd;
    uint32_t m_sectorSize = 512;
};

// One read of count bytes at a 64-bit position, retrying only an interrupted one: a read that comes
// back short is not asked again for the rest (on a failing disk that would ask again for what just
// failed). Returns the bytes read; fewer means the data ended or a read failed there; when none
// were read, errno tells which (0 at the end of data).
size_t ReadAtOnce(int fd, uint64_t position, void* buffer, size_t count);

// Lets tests and benchmarks stand a failing disk in for a source: while a filter is set, ReadAt and
// ReadAtOnce ask it how many of the count bytes from position on can be read, and a read that wants
// more stops there and fails with EIO, as a read stops at an unreadable sector. Null removes it.
using ReadFilter = uint64_t (*)(int fd, uint64_t position, uint64_t count);
void SetReadFilter(ReadFilter filter);

// Creates or empties a regular file for writing, mode 0600, refusing symbolic links and anything
// that is not a regular file (so an image can never be written over a device). Invalid on failure.
CUniqueFd CreateOutputFile(const std::filesystem::path& path);

} // namespace ondrevo::platform
