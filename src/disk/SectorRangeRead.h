#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Sectors of a source that could not be read: bytes [Start, End) of the source, on sector bounds.
struct UnreadableRun
{
    uint64_t Start = 0;
    uint64_t End = 0;
    int Error = 0; // errno of the read that failed
};

// What a read of a range of a source placed in its buffer.
struct RangeReadResult
{
    // Bytes at the front of the buffer that hold the source's bytes, or the filler where a sector
    // could not be read. Fewer than asked only where the data ends (an image cut short).
    size_t Known = 0;
    // errno where the data ended early (0 at a plain end of data).
    int EndError = 0;
    // The sectors of the range that could not be read, in order, adjacent ones as one run.
    std::vector<UnreadableRun> Failed;
    // The read was told to stop before it ended: Known bytes are as above, the rest is filler and
    // was not read (nothing is known of it, and it is not counted as unreadable).
    bool Stopped = false;

    uint64_t UnreadableBytes() const;
};

// Whether a read that meets sectors it cannot read should end before it has read every other one
// (a search or a copy was stopped). Empty: never.
using ReadStopTest = std::function<bool()>;

// Reads count bytes of fd from position on, losing only the sectors that cannot be read: a read
// that fails or comes back short is taken up again exactly where it stopped, and a sector counts as
// unreadable only when a request of that sector alone failed. The unreadable sectors are filled
// with filler. Failed requests are what costs on a failing disk (seconds each, as the disk
// retries), so each bad sector is asked for at most twice while the program runs, whatever reads
// it on whichever thread: by the first request that fails over it, and once alone. What the reads
// of a source (its device or image file, whichever descriptor reads it) know of its sectors is
// shared and consulted before each request:
// - the sectors that failed alone are never asked for again: they are filler at once, and
//   reported as when they failed;
// - what a request that failed or came back short asked for and did not get is asked for one
//   sector at a time by whichever read comes to it next (the kernel may have failed more than one
//   of the requests it made of it);
// - no request touches a sector that a request under way touches: it waits for that one, or stops
//   short of it;
// - once requests of a source failed, none asks for more than 32 KiB (one request the kernel passes
//   whole, and few sectors to ask for alone should it fail); after an unreadable sector a read asks
//   for one sector, and twice as much after each request that reads.
// On a block device a source whose requests failed is read past the page cache, in the device's own
// logical sectors: a buffered read fails the whole page around a bad sector, and reads ahead. Once
// a read has met an unreadable sector, and before any request of a sector asked for already, stop
// is tested; when it says so the read ends there (Stopped). Sectors are 512 bytes (on a block device
// read past the cache, its logical sector), counted from the start of fd.
RangeReadResult ReadRangeSalvaging(int fd, uint64_t position, void* buffer, size_t count, uint8_t filler,
                                   const ReadStopTest& stop = {});

class CSourceSectors;

// A descriptor with its source told once: what the reads of that source share is looked up when the
// handle is taken, not at every read (telling the source costs a system call or three, about as much
// as a small read itself).
class CSalvagedSource
{
public:
    CSalvagedSource() = default;
    explicit CSalvagedSource(int fd);
    int Handle() const { return m_fd; }
    const std::shared_ptr<CSourceSectors>& Sectors() const { return m_sectors; }

private:
    int m_fd = -1;
    std::shared_ptr<CSourceSectors> m_sectors;
};

// As above, through a source told before.
RangeReadResult ReadRangeSalvaging(const CSalvagedSource& source, uint64_t position, void* buffer,
                                   size_t count, uint8_t filler, const ReadStopTest& stop = {});

// Forgets every sector remembered as unreadable, of every source (tests that serve another failing
// disk under a name and number an earlier one had).
void ForgetUnreadableSectors();

// Logs the unreadable runs of one source, one line a run: runs that continue or overlap each other
// (from one read or from reads one after another, as blocks that overlap) make one line, and a run
// already logged is not logged again. A run is logged once the next run that does not continue it
// arrives, at Flush, or when the log is destroyed; of a run that meets sectors logged before, only
// the others are new. Safe to use from several threads.
class CUnreadableRunLog
{
public:
    // what: the source as the log names it ("the volume", "disk.img").
    explicit CUnreadableRunLog(std::string what = "the source");
    ~CUnreadableRunLog();
    CUnreadableRunLog(const CUnreadableRunLog&) = delete;
    CUnreadableRunLog& operator=(const CUnreadableRunLog&) = delete;

    void SetName(std::string what);
    void Add(const UnreadableRun& run);
    void Add(const std::vector<UnreadableRun>& runs);
    // Logs the run still open.
    void Flush();
    // Unreadable bytes seen so far, each counted once.
    uint64_t UnreadableBytes() const;

private:
    void LogOpenRun();
    // A run none of whose sectors was logged: joins the open run or takes its place.
    void AddNew(const UnreadableRun& run);

    mutable std::mutex m_lock;
    std::string m_what;
    UnreadableRun m_open;
    bool m_hasOpen = false;
    std::map<uint64_t, uint64_t> m_logged; // start -> end of each run logged, not overlapping
    uint64_t m_unreadableBytes = 0;
};

// A disk's read of bytes at position into buffer: 0 when all was read; 35 when only some sectors
// failed (zeros there, their runs given to runLog and, when asked, to unreadable as byte ranges of
// the buffer); 36 when stop ended it before it was done (the buffer holds only part); where the
// data ends early, what reportShort (wanted, got, errno) returns.
int ReadSalvaged(int fd, uint64_t position, void* buffer, uint64_t bytes, CUnreadableRunLog& runLog,
                 std::vector<UnreadableRun>* unreadable,
                 const std::function<int(uint64_t, uint64_t, int)>& reportShort, const ReadStopTest& stop);

// The read test of a stop flag (as the disks keep one): true once it is not 0; empty for no flag.
ReadStopTest StopFlagTest(const std::atomic<int32_t>* flag);
