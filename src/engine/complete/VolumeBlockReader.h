#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Hands a one-pass examiner the bytes of a volume block after block, in ascending order. A reading
// thread fills a ring of reused, page-aligned buffers with plain reads ahead of the examiner, with
// the kernel told to read ahead of it in turn, so the examiner finds each block ready and never
// waits on a page mapping. Bytes that cannot be read (a failed or short read, an image cut short
// while it is read, whatever lies past the volume's end) are the filler byte; nothing here can
// raise a signal, as a mapped page of a file that shrank would.
class CVolumeBlockReader
{
public:
    // handle: the volume's own descriptor (or -1: everything reads as filler); volumeBytes: the
    // volume's size; largestBlock: the most bytes one block holds.
    CVolumeBlockReader(int handle, uint64_t volumeBytes, uint64_t largestBlock, uint8_t filler);
    // Stops the reading thread.
    ~CVolumeBlockReader();
    CVolumeBlockReader(const CVolumeBlockReader&) = delete;
    CVolumeBlockReader& operator=(const CVolumeBlockReader&) = delete;

    // False when the buffers cannot be had.
    bool Allocate();
    // Starts reading count blocks of length bytes (at most largestBlock), block k from byte
    // first + k x stride. Without a thread of its own the reader reads each block when asked.
    void Start(uint64_t first, uint64_t stride, uint64_t length, uint64_t count);
    // The next block of the plan, once it is read; valid until the next call. The first block that
    // comes up short after whole ones is logged ("Could not read ..."). Null past the last block.
    const uint8_t* Next();
    // How many bytes at the front of the block last handed over hold what the volume holds (filler
    // past its end included): the whole block, unless a read came up short and the bytes after
    // those read are not known.
    uint64_t KnownBytes() const;

private:
    struct Buffer
    {
        uint8_t* Bytes = nullptr;
        // What the read of the block in it placed, of how much it asked for, and its errno.
        uint64_t Placed = 0;
        uint64_t Wanted = 0;
        int Error = 0;
    };
    struct AlignedFree
    {
        void operator()(uint8_t* bytes) const;
    };

    void ReadAhead();
    void ReadBlock(uint64_t block, Buffer& buffer);
    void LogShortRead(uint64_t block, const Buffer& buffer);

    int m_handle;
    uint64_t m_volumeBytes;
    uint64_t m_largestBlock;
    uint8_t m_filler;
    bool m_advise = false;
    std::vector<std::unique_ptr<uint8_t, AlignedFree>> m_memory;
    std::vector<Buffer> m_buffers;

    // The plan.
    uint64_t m_first = 0;
    uint64_t m_stride = 0;
    uint64_t m_length = 0;
    uint64_t m_count = 0;

    // Blocks read by the reading thread, handed to the examiner, and given back by it (every block
    // before the one it holds); block k lives in buffer k % buffer count.
    std::mutex m_lock;
    std::condition_variable m_readWake;
    std::condition_variable m_examineWake;
    uint64_t m_read = 0;
    uint64_t m_taken = 0;
    uint64_t m_returned = 0;
    bool m_stop = false;
    std::thread m_reader;
    bool m_threaded = false;
    // The last block handed over came up short: a stretch of unreadable bytes is logged once.
    bool m_inShortStretch = false;
};
