#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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

    uint64_t UnreadableBytes() const;
};

// Reads count bytes of fd from position on, losing only the sectors that cannot be read: a read
// that fails or comes back short is taken up again exactly where it stopped, and a sector counts as
// unreadable only when a read of that sector alone failed. The unreadable sectors are filled with
// filler. After an unreadable sector the next read asks for one sector, and each read that succeeds
// asks for twice as much as the last, so a run of bad sectors costs one read each and a lone bad
// sector a few dozen. Every sector that can be read is read. Sectors are 512 bytes, counted from
// the start of fd.
RangeReadResult ReadRangeSalvaging(int fd, uint64_t position, void* buffer, size_t count, uint8_t filler);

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
// the buffer); where the data ends early, what reportShort (wanted, got, errno) returns.
int ReadSalvaged(int fd, uint64_t position, void* buffer, uint64_t bytes, CUnreadableRunLog& runLog,
                 std::vector<UnreadableRun>* unreadable,
                 const std::function<int(uint64_t, uint64_t, int)>& reportShort);
