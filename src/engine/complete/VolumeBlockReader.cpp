#include "engine/complete/VolumeBlockReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/DeviceFile.h"

CVolumeBlockReader::CVolumeBlockReader(int handle, uint64_t volumeBytes, uint64_t largestBlock, uint8_t filler)
    : m_handle(handle), m_volumeBytes(volumeBytes), m_largestBlock(largestBlock), m_filler(filler)
{
    // Only a regular file is mapped: a device's read error would reach a mapping as a fatal
    // signal, where a read returns it as an error and the block reads as filler.
    struct stat status {};
    if (m_handle >= 0 && fstat(m_handle, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        m_mappableBytes = std::min<uint64_t>(static_cast<uint64_t>(status.st_size), m_volumeBytes);
        const long page = sysconf(_SC_PAGESIZE);
        if (page > 0)
            m_pageBytes = static_cast<uint64_t>(page);
        posix_fadvise(m_handle, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

CVolumeBlockReader::~CVolumeBlockReader()
{
    Unmap();
}

bool CVolumeBlockReader::Allocate()
{
    try {
        m_buffer.assign(m_largestBlock, 0);
    } catch (const std::bad_alloc&) {
        m_buffer = {};
        return false;
    }
    return true;
}

const uint8_t* CVolumeBlockReader::Block(uint64_t start, uint64_t count)
{
    count = std::min(count, m_largestBlock);
    if (m_mappableBytes != 0)
        FollowFileSize();
    if (start < m_mappableBytes && count <= m_mappableBytes - start) {
        if (const uint8_t* mapped = Map(start, count))
            return mapped;
    }
    return ReadIntoBuffer(start, count);
}

void CVolumeBlockReader::FollowFileSize()
{
    // Touching a mapped page past a file's end is a fatal signal, not a read error: an image that
    // was cut short since the search began is read, and reads as filler, from its new end on.
    struct stat status {};
    if (fstat(m_handle, &status) != 0 || !S_ISREG(status.st_mode))
        m_mappableBytes = 0;
    else
        m_mappableBytes = std::min<uint64_t>(m_mappableBytes, static_cast<uint64_t>(status.st_size));
}

const uint8_t* CVolumeBlockReader::ReadIntoBuffer(uint64_t start, uint64_t count)
{
    Unmap();
    const uint64_t readable = start < m_volumeBytes ? std::min(count, m_volumeBytes - start) : 0;
    const size_t got =
        m_handle >= 0 && readable != 0 ? ondrevo::platform::ReadAt(m_handle, start, m_buffer.data(), readable) : 0;
    std::memset(m_buffer.data() + got, m_filler, m_buffer.size() - got);
    return m_buffer.data();
}

const uint8_t* CVolumeBlockReader::Map(uint64_t start, uint64_t count)
{
    Unmap();
    const uint64_t alignedStart = start / m_pageBytes * m_pageBytes;
    const uint64_t bytes = count + (start - alignedStart);
    // The next block is asked for now, so the kernel reads it while this one is looked at.
    const uint64_t next = start + count;
    if (next < m_mappableBytes)
        posix_fadvise(m_handle, static_cast<off_t>(next),
                      static_cast<off_t>(std::min(m_largestBlock, m_mappableBytes - next)), POSIX_FADV_WILLNEED);
    // Populated at once: one call maps every page of the block instead of a fault per page.
    void* mapping = mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, m_handle,
                         static_cast<off_t>(alignedStart));
    if (mapping == MAP_FAILED) {
        m_mappableBytes = 0; // read from here on
        return nullptr;
    }
    m_mapping = mapping;
    m_mappingBytes = bytes;
    return static_cast<const uint8_t*>(mapping) + (start - alignedStart);
}

void CVolumeBlockReader::Unmap()
{
    if (m_mapping != nullptr)
        munmap(m_mapping, m_mappingBytes);
    m_mapping = nullptr;
    m_mappingBytes = 0;
}
