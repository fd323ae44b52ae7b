#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CLogicalDisk;
class CMFTEntry;

// Reads a volume's MFT ahead of the scan, in large blocks on a thread of its own: while the scan
// parses the records of one block, the next blocks are read. A block whose read was incomplete is
// not handed out; the scan reads its records one by one as it would without the reader, so that
// every record reaches the scan as it always has.
class CMftReadAhead
{
public:
    CMftReadAhead(CLogicalDisk& disk, const std::atomic<int32_t>& cancel);
    ~CMftReadAhead();
    CMftReadAhead(const CMftReadAhead&) = delete;
    CMftReadAhead& operator=(const CMftReadAhead&) = delete;

    // Parses $MFT's record once more for the reader's own use and starts the reader; false when it
    // cannot run (the scan then reads every record itself).
    bool Start();
    // Record `number` (numbers ascend from 0 by one), of the disk's record size, valid until the
    // next call; nullptr when the scan must read it itself.
    const uint8_t* Take(uint64_t number);
    // Ends the reader; waits for at most the block being read.
    void Stop();

private:
    struct Block
    {
        uint64_t FirstRecord = 0;
        uint64_t Records = 0;
        bool Complete = false;
        std::vector<uint8_t> Bytes;
    };

    void Run();
    bool NextBlock();

    CLogicalDisk& m_disk;
    const std::atomic<int32_t>& m_cancel;
    std::unique_ptr<CMFTEntry> m_mft;
    uint32_t m_recordBytes = 0;
    uint64_t m_recordCount = 0;
    uint64_t m_recordsPerBlock = 0;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Block>> m_ready; // read, in ascending order
    std::vector<std::unique_ptr<Block>> m_spare;
    bool m_stop = false;
    bool m_finished = false;
    std::thread m_reader;

    std::unique_ptr<Block> m_current; // the block the scan takes records from
};
