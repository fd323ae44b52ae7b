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

// How many reads of ReadAt have begun and ended in the process so far: a thread inside a read (of
// a failing disk, which may take seconds) is at work though it shows nothing else meanwhile.
struct SourceReadCounts
{
    uint64_t Begun = 0;
    uint64_t Ended = 0;
};
SourceReadCounts CountSourceReads();

// Lets tests and benchmarks stand a failing disk in for a source: while a filter is set, ReadAt asks
// it how many of the count bytes from position on can be read, and a read that wants more stops
// there and fails with EIO, as a read stops at an unreadable sector. Null removes it.
using ReadFilter = uint64_t (*)(int fd, uint64_t position, uint64_t count);
void SetReadFilter(ReadFilter filter);

// Creates or empties a regular file for writing, mode 0600, refusing symbolic links and anything
// that is not a regular file (so an image can never be written over a device). Invalid on failure.
CUniqueFd CreateOutputFile(const std::filesystem::path& path);

} // namespace ondrevo::platform
