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
#include "platform/SystemInfo.h"

namespace {

// Page-aligned, so that a device is read in whole sectors and pages are never split.
constexpr size_t BufferAlignment = 4096;
// A block whose read failed is read again in pieces of the smallest sector a disk has.
constexpr uint64_t SectorBytes = 512;
// After this many sectors in a row that fail, the rest of the block is taken as failed: a disk that
// fails everywhere is not read a sector at a time.
constexpr uint64_t FailedSectorsToGiveUp = 64;

} // namespace

void CVolumeBlockReader::AlignedFree::operator()(uint8_t* bytes) const
{
    std::free(bytes);
}

size_t CVolumeBlockReader::ReadingThreadsForMachine()
{
    // One core copies a cached volume out of the page cache at well under the speed of memory, and
    // the threads also run what prepares each block; the passes that examine the blocks and walk the
    // file system keep cores of their own.
    const unsigned cores = ondrevo::platform::UsableCores();
    return cores >= 8 ? 3 : cores >= 4 ? 2 : 1;
}

CVolumeBlockReader::CVolumeBlockReader(int handle, uint64_t volumeBytes, uint64_t largestBlock,
                                       uint8_t filler, size_t readingThreads)
    : m_handle(handle), m_volumeBytes(volumeBytes), m_largestBlock(largestBlock), m_filler(filler),
      m_readingThreads(readingThreads)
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
    for (std::thread& reader : m_readers)
        reader.join();
    if (m_runOpen)
        LogUnreadable(m_openRun);
}

bool CVolumeBlockReader::Allocate()
{
    const uint64_t bytes =
        (std::max<uint64_t>(m_largestBlock, 1) + BufferAlignment - 1) / BufferAlignment * BufferAlignment;
    try {
        m_memory.clear();
        // Each reading thread has a buffer to fill while the examiner looks at one and the next
        // waits ready for it.
        m_buffers.assign(m_readingThreads + 2, Buffer{});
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

void CVolumeBlockReader::Start(uint64_t first, uint64_t stride, uint64_t length, uint64_t count,
                               CBlockPreparer* preparer)
{
    m_preparer = preparer;
    m_first = first;
    m_stride = stride;
    m_length = std::min(length, m_largestBlock);
    m_count = m_buffers.empty() ? 0 : count;
    // Without any thread of its own the reader reads each block when it is asked for.
    for (size_t reader = 0; reader < m_readingThreads && !m_buffers.empty(); ++reader) {
        try {
            m_readers.emplace_back(&CVolumeBlockReader::ReadAhead, this);
        } catch (const std::system_error&) {
            break;
        }
    }
}

const uint8_t* CVolumeBlockReader::Next()
{
    if (m_taken >= m_count)
        return nullptr;
    const uint64_t block = m_taken;
    Buffer& buffer = m_buffers[block % m_buffers.size()];
    if (m_readers.empty()) {
        ReadBlock(block, buffer);
        PrepareBlock(block, buffer);
    } else {
        std::unique_lock<std::mutex> hold(m_lock);
        // Every block before this one is done with: its buffer may take a block further on. One
        // buffer comes free, so one reading thread is woken, not every one that waits.
        m_returned = block;
        m_readWake.notify_one();
        m_examineWake.wait(hold, [&] { return buffer.Holds == block; });
    }
    m_taken = block + 1;
    LogShortRead(block, buffer);
    return buffer.Bytes;
}

uint64_t CVolumeBlockReader::KnownBytes() const
{
    if (m_taken == 0 || m_buffers.empty())
        return 0;
    return KnownBytesOf(m_buffers[Slot()]);
}

uint64_t CVolumeBlockReader::KnownBytesOf(const Buffer& buffer) const
{
    return buffer.Placed < buffer.Wanted ? buffer.Placed : m_length;
}

void CVolumeBlockReader::ReadAhead()
{
    // A fault while a block is read ends the read of that block, not the program.
    InstallSeTranslator();
    for (;;) {
        uint64_t block = 0;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            // A block's buffer is free once the examiner has given back the block it held before.
            m_readWake.wait(hold, [&] {
                return m_stop || m_toRead >= m_count || m_toRead < m_returned + m_buffers.size();
            });
            if (m_stop || m_toRead >= m_count)
                return;
            block = m_toRead++;
        }
        Buffer& buffer = m_buffers[block % m_buffers.size()];
        try {
            ReadBlock(block, buffer);
        } catch (...) {
            std::memset(buffer.Bytes, m_filler, m_length);
            buffer.Placed = 0;
            buffer.Error = EIO;
            buffer.Failed.clear();
        }
        try {
            PrepareBlock(block, buffer);
        } catch (...) {
            // A preparer that cannot finish keeps what it made; the block is read all the same.
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            buffer.Holds = block;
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
    buffer.Failed.clear();
    errno = 0;
    uint64_t placed = m_handle >= 0 && readable != 0
                          ? ondrevo::platform::ReadAt(m_handle, start, buffer.Bytes, readable)
                          : 0;
    buffer.Error = errno;
    // A read that failed, rather than met the end of the data, is read again around what failed.
    if (placed < readable && buffer.Error != 0)
        placed = ReadAround(start, placed, readable, buffer);
    buffer.Placed = placed;
    std::memset(buffer.Bytes + placed, m_filler, m_length - placed);
}

uint64_t CVolumeBlockReader::ReadAround(uint64_t start, uint64_t from, uint64_t readable, Buffer& buffer)
{
    // Sectors are counted from the volume's start. The one that holds from failed; the sectors after
    // it are read one at a time until one reads, and the rest of the block after that in one read
    // again, which stops at the next sector that fails. Returns how much of the block is known.
    const auto sectorEnd = [&](uint64_t at) {
        return std::min(readable, ((start + at) / SectorBytes + 1) * SectorBytes - start);
    };
    uint64_t at = from;
    while (at < readable) {
        Unreadable run{start + at, 0, buffer.Error};
        uint64_t failedInRow = 0;
        uint64_t end = sectorEnd(at);
        for (;;) {
            std::memset(buffer.Bytes + at, m_filler, end - at);
            at = end;
            if (at >= readable)
                break;
            if (++failedInRow >= FailedSectorsToGiveUp) {
                // The rest of the block is taken as failed without reading it: it is not known.
                run.End = start + readable;
                buffer.Failed.push_back(run);
                return at;
            }
            end = sectorEnd(at);
            errno = 0;
            const size_t got = ondrevo::platform::ReadAt(m_handle, start + at, buffer.Bytes + at, end - at);
            if (got == end - at)
                break;
            if (errno == 0) {
                // The data ends here (an image cut short): what follows is filler, as after any end.
                run.End = start + at;
                buffer.Failed.push_back(run);
                return at + got;
            }
            run.Error = errno;
        }
        run.End = start + at;
        buffer.Failed.push_back(run);
        if (at >= readable)
            break;
        at = end; // the sector that read
        if (at >= readable)
            break;
        errno = 0;
        at += ondrevo::platform::ReadAt(m_handle, start + at, buffer.Bytes + at, readable - at);
        if (at < readable && errno == 0)
            return at; // the end of the data
        buffer.Error = errno;
    }
    return readable;
}

void CVolumeBlockReader::PrepareBlock(uint64_t block, const Buffer& buffer)
{
    if (m_preparer != nullptr)
        m_preparer->Prepare(static_cast<size_t>(block % m_buffers.size()), block, buffer.Bytes,
                            KnownBytesOf(buffer));
}

void CVolumeBlockReader::LogShortRead(uint64_t block, const Buffer& buffer)
{
    // Runs of unreadable sectors: one line each, a run that goes on into the next block included.
    const uint64_t start = m_first + block * m_stride;
    for (const Unreadable& run : buffer.Failed) {
        if (m_runOpen && run.Start == m_openRun.End) {
            m_openRun.End = run.End;
            continue;
        }
        if (m_runOpen)
            LogUnreadable(m_openRun);
        m_openRun = run;
        m_runOpen = true;
    }
    if (m_runOpen && (m_openRun.End < start + buffer.Wanted || m_taken >= m_count)) {
        LogUnreadable(m_openRun);
        m_runOpen = false;
    }
    // A failed read shows in its runs; what is left short is the end of the data.
    const bool shortRead = buffer.Placed < buffer.Wanted && buffer.Failed.empty();
    if (shortRead && !m_inShortStretch) {
        theLog.Printf("Could not read the volume from byte %llu on: %llu of %llu bytes read (errno = %d); "
                      "the rest reads as filler",
                      static_cast<unsigned long long>(start + buffer.Placed),
                      static_cast<unsigned long long>(buffer.Placed),
                      static_cast<unsigned long long>(buffer.Wanted), buffer.Error);
    }
    m_inShortStretch = shortRead;
}

void CVolumeBlockReader::LogUnreadable(const Unreadable& run)
{
    theLog.Printf(
        "Could not read the volume from byte %llu to byte %llu (errno = %d); those bytes read as filler",
        static_cast<unsigned long long>(run.Start), static_cast<unsigned long long>(run.End), run.Error);
}
