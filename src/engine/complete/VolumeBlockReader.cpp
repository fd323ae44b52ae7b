#include "engine/complete/VolumeBlockReader.h"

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
                                       uint8_t filler, size_t readingThreads, CUnreadableRunLog* runLog,
                                       const std::atomic<int32_t>* stopFlag)
    : m_handle(handle), m_source(handle), m_volumeBytes(volumeBytes), m_largestBlock(largestBlock),
      m_filler(filler), m_readingThreads(readingThreads), m_runLog(runLog != nullptr ? runLog : &m_ownRunLog),
      m_stopFlag(stopFlag)
{
    // No read-ahead advice goes to the kernel: the reads of a block device go past its page cache, and
    // read-ahead of an image file would meet its bad sectors before any read had found them, so that
    // they would be asked for once more.
}

CVolumeBlockReader::~CVolumeBlockReader()
{
    m_ending = true;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_readWake.notify_all();
    for (std::thread& reader : m_readers)
        reader.join();
    m_runLog->Flush();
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
    m_ownLength = stride < m_length && m_length - stride <= stride ? stride : m_length;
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
        // The next block's buffer held the block before this one, which the examiner is done with.
        for (uint64_t own = block; own <= block + (TakesTail(block) ? 1 : 0); ++own) {
            Buffer& ownBuffer = m_buffers[own % m_buffers.size()];
            if (ownBuffer.OwnRead != own) {
                ReadOwnBytes(own, ownBuffer);
                ownBuffer.OwnRead = own;
            }
        }
        CompleteBlock(block, false);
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
        ReadOwnBytes(block, buffer);
        // Of this block and the one before it, each is completed by the thread that read the later
        // of the two whose bytes it holds.
        bool completeBefore = false;
        bool completeThis = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            buffer.OwnRead = block;
            completeBefore = block > 0 && TakesTail(block - 1) &&
                             m_buffers[(block - 1) % m_buffers.size()].OwnRead == block - 1;
            completeThis =
                !TakesTail(block) || m_buffers[(block + 1) % m_buffers.size()].OwnRead == block + 1;
        }
        if (completeBefore)
            CompleteBlock(block - 1, true);
        if (completeThis)
            CompleteBlock(block, true);
    }
}

void CVolumeBlockReader::CompleteBlock(uint64_t block, bool handOver)
{
    Buffer& buffer = m_buffers[block % m_buffers.size()];
    buffer.Placed = buffer.OwnPlaced;
    if (TakesTail(block)) {
        // The next block's head, as it was read (filler where it could not be).
        const Buffer& next = m_buffers[(block + 1) % m_buffers.size()];
        std::memcpy(buffer.Bytes + m_ownLength, next.Bytes, m_length - m_ownLength);
        if (buffer.OwnPlaced == buffer.OwnWanted) {
            buffer.Placed += std::min(buffer.Wanted - buffer.OwnWanted, next.OwnPlaced);
            if (buffer.Placed < buffer.Wanted)
                buffer.Error = next.Error;
        }
    }
    try {
        PrepareBlock(block, buffer);
    } catch (...) {
        // A preparer that cannot finish keeps what it made; the block is read all the same.
    }
    if (!handOver)
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        buffer.Holds = block;
    }
    // Blocks may be completed out of order: the examiner waits for one of them.
    m_examineWake.notify_all();
}

void CVolumeBlockReader::ReadOwnBytes(uint64_t block, Buffer& buffer)
{
    const uint64_t start = m_first + block * m_stride;
    const uint64_t own = TakesTail(block) ? m_ownLength : m_length;
    const auto readableOf = [&](uint64_t length) {
        return m_handle >= 0 && start < m_volumeBytes ? std::min(length, m_volumeBytes - start) : 0;
    };
    // Known before the read, so that a read that fails by a fault still counts as short.
    buffer.Wanted = readableOf(m_length);
    buffer.OwnWanted = readableOf(own);
    buffer.OwnPlaced = 0;
    buffer.Error = 0;
    buffer.Failed.clear();
    const auto stopping = [this] {
        return m_ending.load() || (m_stopFlag != nullptr && m_stopFlag->load() != 0);
    };
    try {
        if (buffer.OwnWanted != 0 && stopping()) {
            // Goes to an examiner that is stopping: whole, and filler, as nothing of it was read.
            buffer.OwnPlaced = buffer.OwnWanted;
        } else if (buffer.OwnWanted != 0) {
            // Every sector that reads is read; only those that fail alone are filler. A stopped
            // read's block is whole too, filler where it was not read.
            RangeReadResult read =
                ReadRangeSalvaging(m_source, start, buffer.Bytes, buffer.OwnWanted, m_filler, stopping);
            buffer.OwnPlaced = read.Stopped ? buffer.OwnWanted : read.Known;
            buffer.Error = read.EndError;
            buffer.Failed = std::move(read.Failed);
        }
    } catch (...) {
        buffer.OwnPlaced = 0;
        buffer.Error = EIO;
        buffer.Failed.clear();
    }
    std::memset(buffer.Bytes + buffer.OwnPlaced, m_filler, own - buffer.OwnPlaced);
}

void CVolumeBlockReader::PrepareBlock(uint64_t block, const Buffer& buffer)
{
    if (m_preparer != nullptr)
        m_preparer->Prepare(static_cast<size_t>(block % m_buffers.size()), block, buffer.Bytes,
                            KnownBytesOf(buffer));
}

void CVolumeBlockReader::LogShortRead(uint64_t block, const Buffer& buffer)
{
    // Runs of unreadable sectors go to the run log in the order of the volume, so that one that
    // goes on into the next block, or that the blocks' overlap holds twice, makes one line.
    m_runLog->Add(buffer.Failed);
    if (m_taken >= m_count)
        m_runLog->Flush();
    // What is left short is the end of the data (an image cut short while it is read).
    const uint64_t start = m_first + block * m_stride;
    const bool shortRead = buffer.Placed < buffer.Wanted;
    if (shortRead && !m_inShortStretch) {
        theLog.Printf("Could not read the volume from byte %llu on: %llu of %llu bytes read (errno = %d); "
                      "the rest reads as filler",
                      static_cast<unsigned long long>(start + buffer.Placed),
                      static_cast<unsigned long long>(buffer.Placed),
                      static_cast<unsigned long long>(buffer.Wanted), buffer.Error);
    }
    m_inShortStretch = shortRead;
}
