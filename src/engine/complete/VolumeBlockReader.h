#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "disk/SectorRangeRead.h"

// Work done on each block by the thread that read it, before the block is handed over. What it makes
// of a block is kept by slot, the buffer the block is read into, until the examiner is done with it.
class CBlockPreparer
{
public:
    virtual ~CBlockPreparer() = default;
    // bytes: the block read; knownBytes: as KnownBytes() will say of it. Must not throw.
    virtual void Prepare(size_t slot, uint64_t block, const uint8_t* bytes, uint64_t knownBytes) = 0;

protected:
    CBlockPreparer() = default;
    CBlockPreparer(const CBlockPreparer&) = default;
    CBlockPreparer& operator=(const CBlockPreparer&) = default;
};

// Hands a one-pass examiner the bytes of a volume block after block, in ascending order. Reading
// threads fill a ring of reused, page-aligned buffers with plain reads ahead of the examiner, so the
// examiner finds each block ready and never waits on a page mapping. Blocks that overlap (each
// carrying a tail of the bytes after it) are read once: a block's tail is copied from the next
// block once that one is read, so no sector is asked for by two blocks. More than one thread reads where the
// processor has the cores: copying a cached volume out of the page cache is more than one core can do at the
// speed of memory. Bytes that cannot be read (sectors whose reads fail, an image cut short while it is read,
// whatever lies past the volume's end) are the filler byte; nothing here can raise a signal, as a mapped page
// of a file that shrank would. Each block is read with ReadRangeSalvaging: every sector that reads is read,
// and only those that fail alone are filler. Once the stop flag is set, or the reader is being destroyed, a
// block that meets unreadable sectors is not read on past them, and a block not begun yet is not read at all:
// the rest is filler.
class CVolumeBlockReader
{
public:
    // handle: the volume's own descriptor (or -1: everything reads as filler); volumeBytes: the
    // volume's size; largestBlock: the most bytes one block holds; readingThreads: none reads each
    // block when it is asked for; runLog: where the runs of unreadable sectors are logged (the
    // volume's own, shared with its other reads, so that a run is named once), else a log of its own;
    // stopFlag: the search's (not owned), or null.
    CVolumeBlockReader(int handle, uint64_t volumeBytes, uint64_t largestBlock, uint8_t filler,
                       size_t readingThreads = ReadingThreadsForMachine(),
                       CUnreadableRunLog* runLog = nullptr, const std::atomic<int32_t>* stopFlag = nullptr);
    // Stops the reading threads.
    ~CVolumeBlockReader();
    CVolumeBlockReader(const CVolumeBlockReader&) = delete;
    static size_t ReadingThreadsForMachine();
    CVolumeBlockReader& operator=(const CVolumeBlockReader&) = delete;

    // False when the buffers cannot be had.
    bool Allocate();
    // How many slots a preparer keeps: one per buffer, once allocated.
    size_t SlotCount() const { return m_buffers.size(); }
    // Starts reading count blocks of length bytes (at most largestBlock), block k from byte
    // first + k x stride, each prepared by preparer (if any) once read. Without a thread of its own
    // the reader reads and prepares each block when asked.
    void Start(uint64_t first, uint64_t stride, uint64_t length, uint64_t count,
               CBlockPreparer* preparer = nullptr);
    // The next block of the plan, once it is read; valid until the next call. The first block that
    // comes up short after whole ones is logged ("Could not read ..."), and so is each run of
    // unreadable sectors, once however many blocks it spans (when it ends, or after the last block).
    // Null past the last block.
    const uint8_t* Next();
    // How many bytes at the front of the block last handed over hold what the volume holds (filler
    // for unreadable sectors and past its end included): the whole block, unless the data ended
    // early (an image cut short) and the bytes after its end are not known.
    uint64_t KnownBytes() const;
    // The slot of the block last handed over.
    size_t Slot() const { return (m_taken - 1) % m_buffers.size(); }

private:
    struct Buffer
    {
        uint8_t* Bytes = nullptr;
        // What the read of the block in it placed (its tail included), of how much it asked for,
        // and its errno.
        uint64_t Placed = 0;
        uint64_t Wanted = 0;
        int Error = 0;
        // The same of the block's own bytes, read from the volume (the block without the tail it
        // takes from the next one).
        uint64_t OwnPlaced = 0;
        uint64_t OwnWanted = 0;
        // The block whose own bytes are read into it, and the block ready in it for the examiner
        // (both guarded by m_lock); NoBlock before the first.
        uint64_t OwnRead = NoBlock;
        uint64_t Holds = NoBlock;
        // The unreadable sectors of the block's own bytes, in order, as volume bytes.
        std::vector<UnreadableRun> Failed;
    };
    static constexpr uint64_t NoBlock = ~uint64_t{0};
    struct AlignedFree
    {
        void operator()(uint8_t* bytes) const;
    };

    void ReadAhead();
    // Whether the block's tail is the head of the next block, copied from it.
    bool TakesTail(uint64_t block) const { return m_ownLength < m_length && block + 1 < m_count; }
    void ReadOwnBytes(uint64_t block, Buffer& buffer);
    // Completes the block once its own bytes and those of the next (where it takes its tail from
    // them) are read: the tail, what is known of it, and the preparer's work; handOver: a reading
    // thread's, which hands the block to the examiner waiting for it.
    void CompleteBlock(uint64_t block, bool handOver);
    void PrepareBlock(uint64_t block, const Buffer& buffer);
    uint64_t KnownBytesOf(const Buffer& buffer) const;
    void LogShortRead(uint64_t block, const Buffer& buffer);

    int m_handle;
    CSalvagedSource m_source;
    uint64_t m_volumeBytes;
    uint64_t m_largestBlock;
    uint8_t m_filler;
    size_t m_readingThreads;
    CUnreadableRunLog m_ownRunLog{"the volume"};
    CUnreadableRunLog* m_runLog;
    const std::atomic<int32_t>* m_stopFlag;
    // Set as the reader is destroyed: a block read then ends at its next failed read.
    std::atomic<bool> m_ending{false};
    std::vector<std::unique_ptr<uint8_t, AlignedFree>> m_memory;
    std::vector<Buffer> m_buffers;

    // The plan.
    uint64_t m_first = 0;
    uint64_t m_stride = 0;
    uint64_t m_length = 0;
    // What each block reads of the volume itself: its length, or up to the next block's start where
    // the next block holds all of its tail.
    uint64_t m_ownLength = 0;
    uint64_t m_count = 0;
    CBlockPreparer* m_preparer = nullptr;

    // The next block a reading thread takes up, the blocks handed to the examiner, and those given
    // back by it (every block before the one it holds); block k lives in buffer k % buffer count.
    std::mutex m_lock;
    std::condition_variable m_readWake;
    std::condition_variable m_examineWake;
    uint64_t m_toRead = 0;
    uint64_t m_taken = 0;
    uint64_t m_returned = 0;
    bool m_stop = false;
    std::vector<std::thread> m_readers;
    // The last block handed over came up short: the end of the data is logged once.
    bool m_inShortStretch = false;
};
