#include "engine/complete/VolumeBlockReader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "foundation/LogFile.h"
#include "foundation/Win32Exception.h"
#include "platform/DeviceFile.h"

namespace {

// Enough buffers that the reading thread works on one block and has the next ready while the
// examiner looks at a third.
constexpr size_t BufferCount = 3;
// Page-aligned, so that a device is read in whole sectors and pages are never split.
constexpr size_t BufferAlignment = 4096;

} // namespace

void CVolumeBlockReader::AlignedFree::operator()(uint8_t* bytes) const
{
    std::free(bytes);
}

CVolumeBlockReader::CVolumeBlockReader(int handle, uint64_t volumeBytes, uint64_t largestBlock,
                                       uint8_t filler)
    : m_handle(handle), m_volumeBytes(volumeBytes), m_largestBlock(largestBlock), m_filler(filler)
{
    // The volume is read once, front to back: the kernel may read far ahead and drop what was read.
    m_advise = m_handle >= 0 && posix_fadvise(m_handle, 0, 0, POSIX_FADV_SEQUENTIAL) == 0;
}

CVolumeBlockReader::~CVolumeBlockReader()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_readWake.notify_all();
    if (m_reader.joinable())
        m_reader.join();
}

bool CVolumeBlockReader::Allocate()
{
    const uint64_t bytes =
        (std::max<uint64_t>(m_largestBlock, 1) + BufferAlignment - 1) / BufferAlignment * BufferAlignment;
    try {
        m_memory.clear();
        m_buffers.assign(BufferCount, Buffer{});
        for (Buffer& buffer : m_buffers) {
            auto* memory = static_cast<uint8_t*>(std::aligned_alloc(BufferAlignment, bytes));
            if (memory == nullptr)
                throw std::bad_alloc();
            m_memory.emplace_back(memory);
            buffer.Bytes = memory;
        }
    } catch (const std::bad_alloc&) {
        m_memory.clear();
        m_buffers.clear();
        return false;
    }
    return true;
}

void CVolumeBlockReader::Start(uint64_t first, uint64_t stride, uint64_t length, uint64_t count)
{
    m_first = first;
    m_stride = stride;
    m_length = std::min(length, m_largestBlock);
    m_count = m_buffers.empty() ? 0 : count;
    try {
        m_reader = std::thread(&CVolumeBlockReader::ReadAhead, this);
        m_threaded = true;
    } catch (const std::system_error&) {
        m_threaded = false; // each block is read when it is asked for
    }
}

const uint8_t* CVolumeBlockReader::Next()
{
    if (m_taken >= m_count)
        return nullptr;
    const uint64_t block = m_taken;
    Buffer& buffer = m_buffers[block % m_buffers.size()];
    if (!m_threaded) {
        ReadBlock(block, buffer);
    } else {
        std::unique_lock<std::mutex> hold(m_lock);
        // Every block before this one is done with: its buffer may take a block further on.
        m_returned = block;
        m_readWake.notify_one();
        m_examineWake.wait(hold, [&] { return m_read > block; });
    }
    m_taken = block + 1;
    LogShortRead(block, buffer);
    return buffer.Bytes;
}

uint64_t CVolumeBlockReader::KnownBytes() const
{
    if (m_taken == 0 || m_buffers.empty())
        return 0;
    const Buffer& buffer = m_buffers[(m_taken - 1) % m_buffers.size()];
    return buffer.Placed < buffer.Wanted ? buffer.Placed : m_length;
}

void CVolumeBlockReader::ReadAhead()
{
    // A fault while a block is read ends the read of that block, not the program.
    InstallSeTranslator();
    for (uint64_t block = 0; block < m_count; ++block) {
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_readWake.wait(hold, [&] { return m_stop || block < m_returned + m_buffers.size(); });
            if (m_stop)
                return;
        }
        Buffer& buffer = m_buffers[block % m_buffers.size()];
        try {
            ReadBlock(block, buffer);
        } catch (...) {
            std::memset(buffer.Bytes, m_filler, m_length);
            buffer.Placed = 0;
            buffer.Error = EIO;
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_read = block + 1;
        }
        m_examineWake.notify_one();
    }
}

void CVolumeBlockReader::ReadBlock(uint64_t block, Buffer& buffer)
{
    const uint64_t start = m_first + block * m_stride;
    const uint64_t readable = start < m_volumeBytes ? std::min(m_length, m_volumeBytes - start) : 0;
    // The kernel fetches the block after this one while this one is copied.
    const uint64_t next = start + m_stride;
    if (m_advise && block + 1 < m_count && next < m_volumeBytes)
        posix_fadvise(m_handle, static_cast<off_t>(next),
                      static_cast<off_t>(std::min(m_length, m_volumeBytes - next)), POSIX_FADV_WILLNEED);
    // Known before the read, so that a read that fails by a fault still counts as short.
    buffer.Wanted = m_handle >= 0 ? readable : 0;
    buffer.Placed = 0;
    errno = 0;
    const size_t placed = m_handle >= 0 && readable != 0
                              ? ondrevo::platform::ReadAt(m_handle, start, buffer.Bytes, readable)
                              : 0;
    buffer.Error = errno;
    buffer.Placed = placed;
    std::memset(buffer.Bytes + placed, m_filler, m_length - placed);
}

void CVolumeBlockReader::LogShortRead(uint64_t block, const Buffer& buffer)
{
    const bool shortRead = buffer.Placed < buffer.Wanted;
    if (shortRead && !m_inShortStretch) {
        const uint64_t start = m_first + block * m_stride;
        theLog.Printf("Could not read the volume from byte %llu on: %llu of %llu bytes read (errno = %d); "
                      "the rest reads as filler",
                      static_cast<unsigned long long>(start + buffer.Placed),
                      static_cast<unsigned long long>(buffer.Placed),
                      static_cast<unsigned long long>(buffer.Wanted), buffer.Error);
    }
    m_inShortStretch = shortRead;
}
