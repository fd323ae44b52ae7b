#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "disk/SectorRangeRead.h"
#include "engine/fast/NtfsRecordFacts.h"

class CLogicalDisk;
class CMFTEntry;

// Reads a volume's MFT ahead of the scan, in large blocks on threads of its own: while the scan
// walks the records of one block, the next blocks are read and, with parsing threads, their records
// are summed up (NtfsRecordFacts) on the machine's other cores. Beside parsing threads, two blocks
// are read at a time, which keeps a cold disk busier and shares the copying out of the page cache.
// The scan still takes the records one by one in ascending order. A block whose read was cut short
// is not handed out; the scan reads its records one by one as it would without the reader, so that
// every record reaches the scan as it always has. A record whose own sectors could not be read is
// withheld, as a read of it alone withholds it (unless a parse can tell those sectors, see
// CMFTEntry::CanParseWithout); the others of its block are handed out.
class CMftReadAhead
{
public:
    // Blocks of this many bytes (at least one record) are read.
    static constexpr uint64_t DefaultBlockBytes = 512 << 10;

    // parseThreads: how many threads sum up the records read; 0 leaves that to the scan.
    CMftReadAhead(CLogicalDisk& disk, const std::atomic<int32_t>& cancel, unsigned parseThreads = 0,
                  uint64_t blockBytes = DefaultBlockBytes);
    ~CMftReadAhead();
    CMftReadAhead(const CMftReadAhead&) = delete;
    CMftReadAhead& operator=(const CMftReadAhead&) = delete;

    // The parsing threads worth running on this machine beside the scan and the reading threads.
    static unsigned ParseThreadsForMachine();

    // Parses $MFT's record once more for each reading thread's own use and starts the threads; false
    // when they cannot run (the scan then reads every record itself).
    bool Start();
    // Record `number` (numbers ascend from 0 by one), of the disk's record size, valid until the
    // next call; nullptr when the scan must read it itself, or, with withheld set, when its bytes
    // could not be read. facts, when given, gets the record's summary, or nullptr when the record
    // was not summed up.
    const uint8_t* Take(uint64_t number, const NtfsRecordFacts** facts = nullptr, bool* withheld = nullptr);
    // Ends the reader and the parsing threads; waits for at most the blocks being read and parsed.
    void Stop();

private:
    struct Block
    {
        uint64_t FirstRecord = 0;
        uint64_t Records = 0;
        bool Complete = false;
        bool Claimed = false;              // a parsing thread took it
        bool Summed = false;               // Facts hold its records
        std::unique_ptr<uint8_t[]> Bytes;  // m_recordsPerBlock records, left unset until read
        std::vector<UnreadableRun> Unread; // bytes of Bytes that could not be read (zeros)
        std::vector<NtfsRecordFacts> Facts;
    };

    void Run(CMFTEntry& mft);
    void Parse();
    void SumUp(CMFTEntry& entry, Block& block);
    Block* UnclaimedBlock();
    bool NextBlock();

    CLogicalDisk& m_disk;
    const std::atomic<int32_t>& m_cancel;
    const unsigned m_parseThreads;
    const uint64_t m_blockBytes;
    std::vector<std::unique_ptr<CMFTEntry>> m_mfts; // $MFT's record, one for each reading thread
    std::vector<UnreadableRun> m_recordUnread;      // of the record Take looks at
    uint32_t m_recordBytes = 0;
    uint64_t m_recordCount = 0;
    uint64_t m_recordsPerBlock = 0;
    size_t m_blocksAhead = 0;

    std::mutex m_lock;
    // Each kind of thread waits on its own, so a change wakes only the threads it concerns.
    std::condition_variable m_readersWake;      // a block was freed, or the end
    std::condition_variable m_parsersWake;      // a block was read, or the end
    std::condition_variable m_scanWake;         // a block was read or summed up, or the end
    std::deque<std::unique_ptr<Block>> m_ready; // read, in ascending order
    std::vector<std::unique_ptr<Block>> m_spare;
    uint64_t m_nextToRead = 0;  // first record of the next block to read
    uint64_t m_nextToTake = 0;  // first record of the next block the scan takes
    size_t m_reading = 0;       // blocks being read
    unsigned m_readersLeft = 0; // reading threads still running
    bool m_stop = false;
    std::atomic<bool> m_stopping{false}; // m_stop, seen by the parsing threads between records
    bool m_finished = false;
    std::vector<std::thread> m_readers;
    std::vector<std::thread> m_parsers;

    std::unique_ptr<Block> m_current; // the block the scan takes records from
};
