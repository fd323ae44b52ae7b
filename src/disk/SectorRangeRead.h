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

// Reads count bytes of a source from position on, losing only the sectors that cannot be read: a
// read that fails or comes back short is taken up again exactly where it stopped, and a sector
// counts as unreadable only when a request of that sector alone failed with a media error (EIO and
// the like; a request refused for another reason, a closed descriptor say, says nothing of the
// sectors: the read ends there, with that errno as EndError). The unreadable sectors are filled
// with filler. Failed requests are what costs on a failing disk (seconds each, as the disk retries),
// so each bad sector is asked for at most twice while the program runs, whatever reads it on
// whichever thread: by the first request that fails over it, and once alone. What the reads of a
// source (its device or image file, whichever descriptor reads it) know of its sectors is shared and
// consulted before each request:
// - the sectors that failed alone are never asked for again: they are filler at once, and
//   reported as when they failed;
// - what a request that failed or came back short asked for and did not get is asked for one
//   sector at a time by whichever read comes to it next (the kernel may have failed more than one
//   of the requests it made of it);
// - no request touches a sector that a request under way touches: it waits for that one, or stops
//   short of it; a request is no longer under way once its read has left, whichever way it left;
// - near sectors that failed, requests are small (few sectors to ask for alone should one fail
//   again: bad sectors come in clusters), and they grow back with the distance from them: a request
//   asks for at most 32 KiB or as much as it is away from the failures before it, whichever is
//   more, and at most half of what lies between it and the next failure; where bad sectors lie close
//   together, about as many sectors as the square root of the sectors between the last two (growing
//   slowly with the distance from the last); within one read, after an unreadable sector a read asks
//   for one sector, and twice as much after each request that reads.
// A block device is read past the page cache, in its own logical sectors, 128 KiB a request at most: a
// buffered read fails the whole page around a bad sector, reads ahead into sectors nobody asked for,
// and asks for a page that failed once more before it returns; and a request the kernel does not pass
// on whole may be taken up again for its rest by the kernel itself (the loop driver does so) after a
// part of it failed. In place of the page cache, the source keeps the 4 KiB pages that small requests
// of it read lately (32 MiB at most, while anything reads it): a read takes what they hold at once,
// without a request; a page is kept only from a request that read all of it, and a page that holds a
// sector a request failed over is let go at once, so a read gives what the device gave, never a bad
// sector. A small request far from failures asks for the whole 32 KiB around what is wanted, as the
// page cache reads ahead (a request near a failure asks for what is wanted only). An image file is
// read in 512-byte sectors. Once a read
// has met an unreadable sector, and before any request of a sector asked for already, stop is
// tested; when it says so the read ends there (Stopped). Positions are counted from the start of the
// source; Known never counts past the end of its data, a last sector that is only partly there and
// cannot be read included.
class CSourceSectors;
// The way past the page cache of a block device, and the pages read through it lately.
class CDeviceWay;

// A descriptor with its source told once: what the reads of that source share, and the way past the
// page cache of a block device, are looked up when the handle is taken, not at every read (telling
// the source costs a system call or three, about as much as a small read itself; opening the way past
// the cache costs an open). Any number of threads may read through one at once. The descriptor
// belongs to the caller and must stay open while this is used.
class CSalvagedSource
{
public:
    CSalvagedSource() = default;
    explicit CSalvagedSource(int fd);
    // Reads fd as a disk of sectorBytes-byte sectors read through the page cache (a file standing in
    // for a disk of larger sectors in the tests).
    CSalvagedSource(int fd, uint32_t sectorBytes);
    int Handle() const { return m_fd; }
    const std::shared_ptr<CSourceSectors>& Sectors() const { return m_sectors; }
    // The unit the source is read alone in, and the sectors it loses are counted in.
    uint32_t SectorBytes() const;
    // The way past the page cache of a block device (null for a file, or a device that refuses it).
    CDeviceWay* Way() const { return m_way.get(); }

private:
    int m_fd = -1;
    std::shared_ptr<CSourceSectors> m_sectors;
    std::shared_ptr<CDeviceWay> m_way;
};

RangeReadResult ReadRangeSalvaging(const CSalvagedSource& source, uint64_t position, void* buffer,
                                   size_t count, uint8_t filler, const ReadStopTest& stop = {});

// As above, the source told anew for this read alone (for a read or two of a descriptor; whatever
// reads a descriptor often keeps a CSalvagedSource of it).
RangeReadResult ReadRangeSalvaging(int fd, uint64_t position, void* buffer, size_t count, uint8_t filler,
                                   const ReadStopTest& stop = {});

// Whether errno of a failed read says that the disk could not read what was asked (a bad sector),
// rather than that the request itself was refused.
bool IsMediaError(int error);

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
int ReadSalvaged(const CSalvagedSource& source, uint64_t position, void* buffer, uint64_t bytes,
                 CUnreadableRunLog& runLog, std::vector<UnreadableRun>* unreadable,
                 const std::function<int(uint64_t, uint64_t, int)>& reportShort, const ReadStopTest& stop);

// The read test of a stop flag (as the disks keep one): true once it is not 0; empty for no flag.
ReadStopTest StopFlagTest(const std::atomic<int32_t>* flag);
