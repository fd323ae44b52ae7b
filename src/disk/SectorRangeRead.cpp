#include "disk/SectorRangeRead.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/ErrorText.h"

namespace {

constexpr uint64_t SectorBytes = 512;
// Near sectors that failed, no request asks for more than this at first: every sector of a request
// that fails is asked for alone afterwards (the kernel may have failed more than one of the requests
// it made of it, and a read past the page cache fails whole), so a short request near bad sectors
// costs few reads; and it is no more than one request the kernel passes whole.
constexpr uint64_t NearFailureRequestBytes = 32 * 1024;
// The most a request of a block device asks for: what the kernel passes on whole, so that a request
// that fails is not taken up again for its rest by the kernel itself (the loop driver, for one, asks
// again for what a short read of its backing file did not give), which would ask for a bad sector
// once more before the program learns of it.
constexpr uint64_t DeviceRequestBytes = 128 * 1024;
// What a device's read keeps of what it read, in place of the page cache: pages of this size, and at
// most this many bytes of them.
constexpr uint64_t PageBytes = 4096;
constexpr size_t KeptPagesBytes = 32 * 1024 * 1024;
// A request of a device of at most this many bytes asks for whole sectors through a buffer of the
// reading thread's own (whose whole pages are kept), and far from failures for the whole stretch of
// this size around what is wanted, as the page cache reads ahead: small reads that follow each other
// (a file table, a folder, a FAT) then cost one request in eight or more.
constexpr uint64_t FillBytes = 32 * 1024;

uint64_t BoundBelow(uint64_t position, uint64_t unit)
{
    return position / unit * unit;
}

uint64_t BoundAbove(uint64_t position, uint64_t unit)
{
    return (position + unit - 1) / unit * unit;
}

void AddFailedSector(RangeReadResult& result, uint64_t start, uint64_t end, int error)
{
    if (end <= start)
        return;
    if (!result.Failed.empty() && result.Failed.back().End == start) {
        result.Failed.back().End = end;
        return;
    }
    result.Failed.push_back(UnreadableRun{start, end, error});
}

// Byte ranges kept merged: start -> end, none touching another.
class CRanges
{
public:
    bool Empty() const { return m_ranges.empty(); }
    void Add(uint64_t start, uint64_t end)
    {
        auto it = m_ranges.upper_bound(start);
        if (it != m_ranges.begin() && std::prev(it)->second >= start)
            --it;
        while (it != m_ranges.end() && it->first <= end) {
            start = std::min(start, it->first);
            end = std::max(end, it->second);
            it = m_ranges.erase(it);
        }
        m_ranges.emplace(start, end);
    }
    void Remove(uint64_t start, uint64_t end)
    {
        if (start >= end)
            return;
        auto it = m_ranges.upper_bound(start);
        if (it != m_ranges.begin() && std::prev(it)->second > start)
            --it;
        while (it != m_ranges.end() && it->first < end) {
            const uint64_t from = it->first;
            const uint64_t to = it->second;
            it = m_ranges.erase(it);
            if (from < start)
                m_ranges.emplace(from, start);
            if (to > end)
                it = m_ranges.emplace(end, to).first;
        }
    }
    bool Holds(uint64_t position) const
    {
        auto it = m_ranges.upper_bound(position);
        return it != m_ranges.begin() && std::prev(it)->second > position;
    }
    // The start of the first range that begins after position (UINT64_MAX for none).
    uint64_t NextStart(uint64_t position) const
    {
        const auto it = m_ranges.upper_bound(position);
        return it == m_ranges.end() ? UINT64_MAX : it->first;
    }
    // The end of the last range that begins at or before position (0 for none).
    uint64_t LastEnd(uint64_t position) const
    {
        const auto it = m_ranges.upper_bound(position);
        return it == m_ranges.begin() ? 0 : std::prev(it)->second;
    }

private:
    std::map<uint64_t, uint64_t> m_ranges;
};

// One request of a salvaging read, as the source's sectors let it be made.
struct RequestPlan
{
    // [from, End) is remembered as unreadable: not asked for, filler (Error as when it failed).
    bool Unreadable = false;
    // The request asks for one sector that a request which failed asked for already: it is the
    // last time that sector is asked for.
    bool Alone = false;
    // The request touches one sector only: when it fails, that sector is unreadable.
    bool OneSector = false;
    uint64_t End = 0;
    int Error = 0;
    // The sectors the request touches, as they are held in flight.
    uint64_t HeldStart = 0;
    uint64_t HeldEnd = 0;
    // What the request asks the source for: [from, End), or (Whole) the sectors held, which may
    // reach past what the read wants, read through a buffer of the thread's own.
    bool Whole = false;
    uint64_t AskStart = 0;
    uint64_t AskEnd = 0;
};

// Pages of a block device that requests read lately, kept by recent use (a page used since the hand
// last passed it is passed over once), at most KeptPagesBytes of them. Safe to use from any thread.
class CRecentPages
{
public:
    // Copies what the pages kept hold of [position, end) from position on, as long as they follow each
    // other; returns the bytes copied.
    size_t Copy(uint64_t position, uint64_t end, uint8_t* out)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        size_t copied = 0;
        while (position < end) {
            const auto kept = m_index.find(position / PageBytes);
            if (kept == m_index.end())
                break;
            Slot& slot = m_slots[kept->second];
            slot.Used = true;
            const uint64_t inPage = position % PageBytes;
            const uint64_t bytes = std::min(PageBytes - inPage, end - position);
            std::memcpy(out + copied, slot.Bytes.get() + inPage, static_cast<size_t>(bytes));
            copied += static_cast<size_t>(bytes);
            position += bytes;
        }
        return copied;
    }

    // Keeps the whole pages among count bytes a request read from start on; those that hold bytes of
    // [wantStart, wantEnd) as used, the others (read ahead) to go first.
    void Keep(uint64_t start, const uint8_t* bytes, uint64_t count, uint64_t wantStart, uint64_t wantEnd)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (uint64_t at = BoundAbove(start, PageBytes) - start; at + PageBytes <= count; at += PageBytes) {
            const uint64_t page = (start + at) / PageBytes;
            const bool wanted = start + at < wantEnd && start + at + PageBytes > wantStart;
            const auto kept = m_index.find(page);
            size_t slot = 0;
            if (kept != m_index.end()) {
                slot = kept->second;
            } else {
                slot = TakeSlot(wanted);
                if (slot == NoSlot)
                    continue;
                m_slots[slot].Page = page;
                m_slots[slot].Used = false;
                m_index.emplace(page, slot);
            }
            std::memcpy(m_slots[slot].Bytes.get(), bytes + at, PageBytes);
            if (wanted)
                m_slots[slot].Used = true;
        }
    }

    // Lets go of every page that holds a byte of [start, end).
    void Forget(uint64_t start, uint64_t end)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_index.empty())
            return;
        for (uint64_t page = start / PageBytes; page < BoundAbove(end, PageBytes) / PageBytes; ++page) {
            const auto kept = m_index.find(page);
            if (kept == m_index.end())
                continue;
            m_free.push_back(kept->second);
            m_index.erase(kept);
        }
    }

private:
    struct Slot
    {
        std::unique_ptr<uint8_t[]> Bytes;
        uint64_t Page = 0;
        bool Used = false;
    };

    static constexpr size_t NoSlot = SIZE_MAX;

    // A slot free for a page: one let go, a new one, or the least lately used. A page read ahead
    // takes only a slot whose page was not used since the hand passed it, near the hand, and never
    // makes another page go sooner (NoSlot when there is none).
    size_t TakeSlot(bool wanted)
    {
        if (!m_free.empty()) {
            const size_t slot = m_free.back();
            m_free.pop_back();
            return slot;
        }
        if (m_slots.size() < KeptPagesBytes / PageBytes) {
            m_slots.push_back(Slot{std::make_unique<uint8_t[]>(PageBytes), 0, false});
            return m_slots.size() - 1;
        }
        if (!wanted) {
            for (size_t looked = 0; looked < 8; ++looked) {
                const size_t slot = (m_hand + looked) % m_slots.size();
                if (!m_slots[slot].Used) {
                    m_index.erase(m_slots[slot].Page);
                    return slot;
                }
            }
            return NoSlot;
        }
        for (;;) {
            const size_t slot = m_hand;
            m_hand = (m_hand + 1) % m_slots.size();
            if (m_slots[slot].Used) {
                m_slots[slot].Used = false;
                continue;
            }
            m_index.erase(m_slots[slot].Page);
            return slot;
        }
    }

    std::mutex m_lock;
    std::vector<Slot> m_slots;
    std::unordered_map<uint64_t, size_t> m_index; // page -> slot
    std::vector<size_t> m_free;
    size_t m_hand = 0;
};

// What the reads of one source know of its sectors, shared by every thread and descriptor that
// reads it, and consulted before each request:
// - the sectors that failed alone (never asked for again);
// - the sectors a request that failed asked for and no read has asked for alone since: the next
//   request that touches one of them asks for it alone;
// - the requests under way: no request touches a sector another one under way touches, so that two
//   requests never fail over the same bad sector unseen by each other.
// A bad sector is thus asked for at most twice: by the first request that fails over it, and once
// alone. Everything here is in one unit, the source's sector: what is held, asked and bad always lies
// on its bounds.
} // namespace

class CDeviceWay
{
public:
    explicit CDeviceWay(int fd) : Reader(fd) {}
    const ondrevo::platform::CDirectDeviceReader Reader;
    // The pages requests read through Reader lately: none that holds a sector a request failed over.
    CRecentPages Pages;
};

class CSourceSectors
{
public:
    // unit: the source's sector; dataEnd: where its data ends (UINT64_MAX where that is not known);
    // mostBytes: the most one request touches.
    CSourceSectors(uint64_t unit, uint64_t dataEnd, uint64_t mostBytes = UINT64_MAX)
        : m_unit(unit), m_dataEnd(dataEnd), m_mostBytes(std::max(mostBytes / unit * unit, unit))
    {
    }

    uint64_t Unit() const { return m_unit; }
    uint64_t DataEnd() const { return m_dataEnd; }

    // The way past the page cache of the block device fd is open on (null where it refuses one),
    // shared while anything reads through it: one descriptor of its own for the source, not one
    // for each handle taken of it, and one set of pages kept.
    std::shared_ptr<CDeviceWay> DeviceWay(int fd)
    {
        std::lock_guard<std::mutex> hold(m_wayLock);
        if (auto way = m_way.lock())
            return way;
        if (m_wayRefused)
            return nullptr;
        auto way = std::make_shared<CDeviceWay>(fd);
        if (!way->Reader.IsValid() || way->Reader.SectorSize() != m_unit || PageBytes % m_unit != 0) {
            m_wayRefused = true;
            return nullptr;
        }
        m_way = way;
        return way;
    }

    // The request to make from from on (the read ends at end), of at most want bytes (less near
    // sectors that failed); waits while a request under way touches the first sector. A plan that
    // reads is held in flight until Finish or Abandon. whole: a request that touches at most this
    // many bytes asks for whole sectors, widened where it is free to (0 for none).
    RequestPlan Plan(uint64_t from, uint64_t end, uint64_t want, uint64_t whole = 0)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            RequestPlan plan;
            if (const auto bad = BadRunAt(from); bad != m_bad.end()) {
                plan.Unreadable = true;
                plan.End = std::min(bad->second.End, end);
                plan.Error = bad->second.Error;
                return plan;
            }
            const uint64_t sector = BoundBelow(from, m_unit);
            plan.Alone = m_asked.Holds(sector);
            if (plan.Alone) {
                plan.End = std::min(sector + m_unit, end);
            } else {
                const uint64_t next = std::min(NextBadStart(from), m_asked.NextStart(from));
                want = std::min(want, NearFailureCap(from, next));
                const uint64_t limit = std::min(
                    {end, next, m_mostBytes > UINT64_MAX - sector ? UINT64_MAX : sector + m_mostBytes});
                plan.End = from + std::min(want, limit - from);
                // A short ask ends on a sector bound, so that a sector is either read alone or not at all.
                if (plan.End < end)
                    plan.End = std::min(BoundAbove(plan.End, m_unit), limit);
            }
            plan.HeldStart = sector;
            plan.HeldEnd = BoundAbove(plan.End, m_unit);
            // A request under way that touches the first sector is waited for; one further on cuts
            // this one short of it (it begins on a sector bound after the first sector: past from).
            bool wait = false;
            for (const auto& [start, stop] : m_inFlight) {
                if (start >= plan.HeldEnd || stop <= plan.HeldStart)
                    continue;
                if (start <= plan.HeldStart) {
                    wait = true;
                    break;
                }
                plan.HeldEnd = start;
                plan.End = std::min(plan.End, start);
            }
            if (wait) {
                m_finished.wait(hold);
                continue;
            }
            plan.AskStart = from;
            plan.AskEnd = plan.End;
            if (whole != 0 && plan.HeldEnd - plan.HeldStart <= whole) {
                plan.Whole = true;
                if (!plan.Alone)
                    Widen(plan);
                plan.AskStart = plan.HeldStart;
                plan.AskEnd = plan.HeldEnd;
            }
            plan.OneSector = plan.HeldEnd - plan.HeldStart <= m_unit;
            m_inFlight.emplace_back(plan.HeldStart, plan.HeldEnd);
            return plan;
        }
    }

    // A planned request was not made, or it was made and says nothing of the sectors it asked for
    // (refused for another reason than the disk's).
    void Abandon(const RequestPlan& plan)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            Release(plan);
        }
        m_finished.notify_all();
    }

    // A planned request gave got bytes from its AskStart on (errno error, a media error, where it
    // gave none; 0 with none at the end of the data).
    void Finish(const RequestPlan& plan, uint64_t got, int error)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            Release(plan);
            const uint64_t asked = plan.AskEnd - plan.AskStart;
            if (got == asked) {
                // Every sector it asked for whole reads (of one it asked only part of, nothing is
                // known of the rest: it stays to be asked for alone).
                m_asked.Remove(BoundAbove(plan.AskStart, m_unit), BoundBelow(plan.AskEnd, m_unit));
            } else if (got == 0 && error == 0) {
                // The data ends here: past it there is nothing to ask for.
                if (plan.Alone)
                    m_asked.Remove(plan.HeldStart, UINT64_MAX);
            } else if (plan.OneSector && got == 0) {
                m_asked.Remove(plan.HeldStart, plan.HeldEnd);
                AddBad(plan.HeldStart, plan.HeldEnd, error);
                ForgetPages(plan.HeldStart, plan.HeldEnd);
            } else {
                // The bad sector is somewhere in what was asked and not given: each sector of it
                // has now been asked for once.
                const uint64_t failed = BoundBelow(plan.AskStart + got, m_unit);
                m_asked.Add(failed, plan.HeldEnd);
                ForgetPages(failed, plan.HeldEnd);
            }
        }
        m_finished.notify_all();
    }

private:
    struct BadRun
    {
        uint64_t End;
        int Error;
    };

    // The most a request from from on asks for, next being where the next failure begins: no limit
    // far from failures; near them 32 KiB, or as much as the request is away from the failures
    // before it, and at most half the way to the next one. Where bad sectors lie close together
    // (scattered over a worn stretch), less: every sector of a request that fails is then asked for
    // alone, so a request there asks for as many sectors as the square root of the sectors between the
    // last two bad runs before it, or a sixteenth of its distance from the last failure, whichever is
    // more, and at least 8 sectors.
    uint64_t NearFailureCap(uint64_t from, uint64_t next) const
    {
        if (m_bad.empty() && m_asked.Empty())
            return UINT64_MAX;
        // A range ends past 0: 0 says there is none before from.
        const uint64_t lastEnd = std::max(LastBadEnd(from), m_asked.LastEnd(from));
        const uint64_t after = lastEnd == 0 ? UINT64_MAX : from - std::min(lastEnd, from);
        const uint64_t before = next == UINT64_MAX ? UINT64_MAX : (next - from) / 2;
        const uint64_t cap = std::max(NearFailureRequestBytes, std::min(after, before));
        const uint64_t gap = GapBetweenLastBadRuns(from);
        if (gap == UINT64_MAX || after == UINT64_MAX)
            return cap;
        // A request of s sectors where one in g is bad costs about 1/s + s/g requests a sector: least
        // at s = sqrt(g).
        const auto root = static_cast<uint64_t>(std::sqrt(static_cast<double>(gap / m_unit)));
        return std::min(cap, std::max({8 * m_unit, root * m_unit, after / 16}));
    }

    // The way between the last two bad runs that begin at or before position (UINT64_MAX for fewer).
    uint64_t GapBetweenLastBadRuns(uint64_t position) const
    {
        auto last = m_bad.upper_bound(position);
        if (last == m_bad.begin() || std::prev(last) == m_bad.begin())
            return UINT64_MAX;
        --last;
        const auto before = std::prev(last);
        return last->first - std::min(before->second.End, last->first);
    }

    // Widens a plan of whole sectors to the whole stretch of FillBytes around it where that is far
    // from failures (as far as a request there may ask for that much) and free, else to whole pages where
    // they are free, so that what it reads can be kept.
    void Widen(RequestPlan& plan) const
    {
        const uint64_t dataEnd = BoundBelow(m_dataEnd, m_unit);
        for (const uint64_t grain : {FillBytes, PageBytes}) {
            const uint64_t start = BoundBelow(plan.HeldStart, grain);
            const uint64_t stop = std::max(std::min(BoundAbove(plan.HeldEnd, grain), dataEnd), plan.HeldEnd);
            const uint64_t margin = grain == FillBytes ? FillBytes : 0;
            if (HasFailure(start - std::min(start, margin), stop + margin) || IsInFlight(start, stop))
                continue;
            // Reading ahead where bad sectors lie close together would ask for more than a request
            // there asks for.
            if (grain == FillBytes &&
                NearFailureCap(start, std::min(NextBadStart(start), m_asked.NextStart(start))) < stop - start)
                continue;
            plan.HeldStart = start;
            plan.HeldEnd = stop;
            return;
        }
    }

    bool HasFailure(uint64_t start, uint64_t end) const
    {
        return BadRunAt(start) != m_bad.end() || NextBadStart(start) < end || m_asked.Holds(start) ||
               m_asked.NextStart(start) < end;
    }

    bool IsInFlight(uint64_t start, uint64_t end) const
    {
        return std::any_of(m_inFlight.begin(), m_inFlight.end(),
                           [&](const auto& held) { return held.first < end && held.second > start; });
    }

    // Lets go of the pages kept that hold a byte of [start, end): they hold a sector a request failed
    // over.
    void ForgetPages(uint64_t start, uint64_t end)
    {
        std::lock_guard<std::mutex> hold(m_wayLock);
        if (const auto way = m_way.lock())
            way->Pages.Forget(start, end);
    }

    void Release(const RequestPlan& plan)
    {
        const auto held =
            std::find(m_inFlight.begin(), m_inFlight.end(), std::make_pair(plan.HeldStart, plan.HeldEnd));
        if (held != m_inFlight.end())
            m_inFlight.erase(held);
    }

    std::map<uint64_t, BadRun>::const_iterator BadRunAt(uint64_t position) const
    {
        auto it = m_bad.upper_bound(position);
        if (it == m_bad.begin() || std::prev(it)->second.End <= position)
            return m_bad.end();
        return std::prev(it);
    }

    uint64_t NextBadStart(uint64_t position) const
    {
        const auto it = m_bad.upper_bound(position);
        return it == m_bad.end() ? UINT64_MAX : it->first;
    }

    // The end of the last bad run that begins at or before position (0 for none).
    uint64_t LastBadEnd(uint64_t position) const
    {
        const auto it = m_bad.upper_bound(position);
        return it == m_bad.begin() ? 0 : std::prev(it)->second.End;
    }

    void AddBad(uint64_t start, uint64_t end, int error)
    {
        auto it = m_bad.upper_bound(start);
        if (it != m_bad.begin()) {
            auto before = std::prev(it);
            if (before->second.End >= start && before->second.Error == error)
                it = before;
        }
        while (it != m_bad.end() && it->first <= end && it->second.Error == error) {
            start = std::min(start, it->first);
            end = std::max(end, it->second.End);
            it = m_bad.erase(it);
        }
        m_bad[start] = BadRun{end, error};
    }

    const uint64_t m_unit;
    const uint64_t m_dataEnd;
    const uint64_t m_mostBytes;
    std::mutex m_wayLock;
    std::weak_ptr<CDeviceWay> m_way;
    bool m_wayRefused = false;
    mutable std::mutex m_lock;
    std::condition_variable m_finished;
    std::map<uint64_t, BadRun> m_bad;
    CRanges m_asked;
    std::vector<std::pair<uint64_t, uint64_t>> m_inFlight;
};

namespace {

// Every source's sectors, for the program's run.
class CSources
{
public:
    static CSources& Instance()
    {
        static CSources sources;
        return sources;
    }
    std::shared_ptr<CSourceSectors> Get(const ondrevo::platform::SourceIdentity& identity, uint64_t unit)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::shared_ptr<CSourceSectors>& sectors = m_sources[{identity, unit}];
        if (!sectors)
            sectors = std::make_shared<CSourceSectors>(unit, identity.Size != 0 ? identity.Size : UINT64_MAX,
                                                       identity.Inode == 0 ? DeviceRequestBytes : UINT64_MAX);
        return sectors;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sources.clear();
    }

private:
    std::mutex m_lock;
    std::map<std::pair<ondrevo::platform::SourceIdentity, uint64_t>, std::shared_ptr<CSourceSectors>>
        m_sources;
};

// A request held in flight from its plan until its read has left, whichever way it leaves: a read
// that ends early, by a stop or by an exception, abandons it.
class CHeldRequest
{
public:
    CHeldRequest(CSourceSectors& sectors, const RequestPlan& plan) : m_sectors(sectors), m_plan(plan) {}
    ~CHeldRequest()
    {
        if (!m_done)
            m_sectors.Abandon(m_plan);
    }
    CHeldRequest(const CHeldRequest&) = delete;
    CHeldRequest& operator=(const CHeldRequest&) = delete;

    void Finish(uint64_t got, int error)
    {
        m_done = true;
        m_sectors.Finish(m_plan, got, error);
    }
    void Abandon()
    {
        m_done = true;
        m_sectors.Abandon(m_plan);
    }

private:
    CSourceSectors& m_sectors;
    const RequestPlan& m_plan;
    bool m_done = false;
};

} // namespace

uint64_t RangeReadResult::UnreadableBytes() const
{
    uint64_t bytes = 0;
    for (const UnreadableRun& run : Failed)
        bytes += run.End - run.Start;
    return bytes;
}

bool IsMediaError(int error)
{
    // What the block layer makes of a device's failure to read (EIO, ENODATA for a medium error,
    // EILSEQ, EREMOTEIO, EBADE for a target's), a request the device timed out on, and what file
    // systems under an image say of data they cannot give (EBADMSG, EUCLEAN).
    switch (error) {
    case EIO:
    case ENODATA:
    case EILSEQ:
    case EREMOTEIO:
    case EBADE:
    case ETIMEDOUT:
    case EBADMSG:
    case EUCLEAN:
        return true;
    default:
        return false;
    }
}

void ForgetUnreadableSectors()
{
    CSources::Instance().Clear();
}

CSalvagedSource::CSalvagedSource(int fd) : m_fd(fd)
{
    if (fd < 0)
        return;
    const int error = errno;
    ondrevo::platform::SourceIdentity identity;
    if (!ondrevo::platform::IdentifySource(fd, identity)) {
        m_sectors = std::make_shared<CSourceSectors>(::SectorBytes, UINT64_MAX);
    } else {
        m_sectors = CSources::Instance().Get(identity, identity.SectorSize);
        if (identity.Inode == 0) {
            // A block device: read past its page cache where it lets itself be, else through the
            // cache without reading ahead.
            m_way = m_sectors->DeviceWay(fd);
            if (!m_way)
                posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
        }
    }
    errno = error;
}

CSalvagedSource::CSalvagedSource(int fd, uint32_t sectorBytes) : m_fd(fd)
{
    if (fd < 0)
        return;
    const int error = errno;
    ondrevo::platform::SourceIdentity identity;
    m_sectors = ondrevo::platform::IdentifySource(fd, identity)
                    ? CSources::Instance().Get(identity, std::max<uint32_t>(sectorBytes, 1))
                    : std::make_shared<CSourceSectors>(std::max<uint32_t>(sectorBytes, 1), UINT64_MAX);
    errno = error;
}

uint32_t CSalvagedSource::SectorBytes() const
{
    return m_sectors ? static_cast<uint32_t>(m_sectors->Unit()) : static_cast<uint32_t>(::SectorBytes);
}

namespace {

struct AlignedFree
{
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};

// The reading thread's buffer for requests of whole sectors (null when none can be had): the most
// such a request asks for, a plan widened to FillBytes on both sides of what it wants.
uint8_t* ThreadWholeBuffer()
{
    thread_local const std::unique_ptr<uint8_t, AlignedFree> buffer(
        static_cast<uint8_t*>(std::aligned_alloc(PageBytes, 2 * FillBytes)));
    return buffer.get();
}

} // namespace

RangeReadResult ReadRangeSalvaging(int fd, uint64_t position, void* buffer, size_t count, uint8_t filler,
                                   const ReadStopTest& stop)
{
    return ReadRangeSalvaging(CSalvagedSource(fd), position, buffer, count, filler, stop);
}

RangeReadResult ReadRangeSalvaging(const CSalvagedSource& source, uint64_t position, void* buffer,
                                   size_t count, uint8_t filler, const ReadStopTest& stop)
{
    RangeReadResult result;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (source.Handle() < 0 || !source.Sectors()) {
        result.EndError = EBADF;
        return result;
    }
    CSourceSectors& sectors = *source.Sectors();
    const uint64_t unit = sectors.Unit();
    const uint64_t end = position + count;
    // Where the source's data ends, as an offset of the buffer: a sector that is only partly there
    // and cannot be read counts up to there.
    const uint64_t dataEnd = sectors.DataEnd() > position ? sectors.DataEnd() - position : 0;
    // Places filler and a run of unreadable sectors from at up to upTo; false once that reaches the
    // end of the data (Known then says where).
    const auto unreadable = [&](size_t& at, uint64_t upTo, int error) {
        const uint64_t known = std::min<uint64_t>(upTo, std::max<uint64_t>(dataEnd, at));
        std::memset(bytes + at, filler, static_cast<size_t>(upTo) - at);
        AddFailedSector(result, position + at, position + known, error);
        at = static_cast<size_t>(known);
        if (known == upTo)
            return true;
        result.Known = at;
        return false;
    };
    size_t at = 0;
    // How much the next request asks for: all that is left until a request fails; then one sector,
    // twice as much after each that reads (bad sectors come in clusters).
    uint64_t ask = count;
    // Whether the read met a sector that could not be read: from then on a stop ends it.
    bool met = false;
    CDeviceWay* const way = source.Way();
    while (at < count) {
        const uint64_t from = position + at;
        // What a request of the device read lately gives at once.
        if (way != nullptr) {
            if (const size_t kept = way->Pages.Copy(from, end, bytes + at); kept != 0) {
                at += kept;
                continue;
            }
        }
        const RequestPlan plan =
            sectors.Plan(from, end, std::max<uint64_t>(ask, 1), way != nullptr ? FillBytes : 0);
        if (plan.Unreadable) {
            // Failed alone before: not asked for again.
            met = true;
            if (!unreadable(at, plan.End - position, plan.Error))
                return result;
            continue;
        }
        CHeldRequest held(sectors, plan);
        if ((met || plan.Alone) && stop && stop()) {
            held.Abandon();
            std::memset(bytes + at, filler, count - at);
            result.Stopped = true;
            result.Known = at;
            return result;
        }
        const uint64_t want = plan.End - from;
        // What the request gave from its start on, and of that what the read wanted, from from on.
        size_t read = 0;
        size_t got = 0;
        errno = 0;
        if (plan.Whole) {
            uint8_t* const through = ThreadWholeBuffer();
            if (through == nullptr) {
                held.Abandon();
                result.Known = at;
                result.EndError = ENOMEM;
                return result;
            }
            read = way->Reader.ReadAtOnce(plan.AskStart, through,
                                          static_cast<size_t>(plan.AskEnd - plan.AskStart));
            const int error = errno;
            // Kept while the request still holds its sectors: no request can fail over them meanwhile.
            way->Pages.Keep(plan.AskStart, through, read, from, plan.End);
            const uint64_t skip = from - plan.AskStart;
            got = read > skip ? static_cast<size_t>(std::min<uint64_t>(read - skip, want)) : 0;
            std::memcpy(bytes + at, through + skip, got);
            errno = error;
        } else if (way != nullptr) {
            read = got = way->Reader.ReadAtOnce(from, bytes + at, static_cast<size_t>(want));
        } else {
            read = got =
                ondrevo::platform::ReadAtOnce(source.Handle(), from, bytes + at, static_cast<size_t>(want));
        }
        const int error = read == 0 ? errno : 0;
        if (read == 0 && error != 0 && !IsMediaError(error)) {
            // Refused, not failed by the disk: nothing is learnt of the sectors, and asking on would
            // be refused alike.
            held.Abandon();
            result.Known = at;
            result.EndError = error;
            return result;
        }
        held.Finish(read, error);
        at += got;
        if (got == want) {
            if (!plan.Alone)
                ask = std::min<uint64_t>(ask * 2, count);
            continue;
        }
        if (read == 0 && error == 0) {
            // The data ends here: nothing after it is known.
            result.Known = at;
            result.EndError = 0;
            return result;
        }
        ask = unit;
        if (!plan.OneSector || read != 0) {
            // Short, or failed over more than one sector: what it asked for and did not get is
            // asked for a sector at a time from here on.
            met = met || got == 0;
            continue;
        }
        // A request of one sector failed: it is unreadable.
        met = true;
        if (!unreadable(at, plan.End - position, error))
            return result;
    }
    result.Known = at;
    return result;
}

ReadStopTest StopFlagTest(const std::atomic<int32_t>* flag)
{
    if (flag == nullptr)
        return {};
    return [flag] { return flag->load(std::memory_order_relaxed) != 0; };
}

int ReadSalvaged(const CSalvagedSource& source, uint64_t position, void* buffer, uint64_t bytes,
                 CUnreadableRunLog& runLog, std::vector<UnreadableRun>* unreadable,
                 const std::function<int(uint64_t, uint64_t, int)>& reportShort, const ReadStopTest& stop)
{
    if (unreadable != nullptr)
        unreadable->clear();
    const RangeReadResult read =
        ReadRangeSalvaging(source, position, buffer, static_cast<size_t>(bytes), 0, stop);
    runLog.Add(read.Failed);
    if (unreadable != nullptr) {
        for (const UnreadableRun& run : read.Failed)
            unreadable->push_back(UnreadableRun{run.Start - position, run.End - position, run.Error});
    }
    if (read.Stopped)
        return 36;
    if (read.Known != bytes)
        return reportShort(bytes, read.Known, read.EndError);
    return read.Failed.empty() ? 0 : 35;
}

CUnreadableRunLog::CUnreadableRunLog(std::string what) : m_what(std::move(what)) {}

CUnreadableRunLog::~CUnreadableRunLog()
{
    Flush();
}

void CUnreadableRunLog::SetName(std::string what)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_what = std::move(what);
}

void CUnreadableRunLog::Add(const std::vector<UnreadableRun>& runs)
{
    for (const UnreadableRun& run : runs)
        Add(run);
}

void CUnreadableRunLog::Add(const UnreadableRun& run)
{
    if (run.End <= run.Start)
        return;
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the part of a run not logged yet is new: reads that meet a run again, or reach part of
    // it first and all of it later (reads out of the disk's order), name no sector twice.
    uint64_t at = run.Start;
    auto logged = m_logged.upper_bound(at);
    if (logged != m_logged.begin())
        --logged;
    for (; logged != m_logged.end() && logged->first < run.End; ++logged) {
        if (logged->second <= at)
            continue;
        if (logged->first > at)
            AddNew(UnreadableRun{at, logged->first, run.Error});
        at = std::max(at, logged->second);
    }
    if (at < run.End)
        AddNew(UnreadableRun{at, run.End, run.Error});
}

void CUnreadableRunLog::AddNew(const UnreadableRun& run)
{
    if (m_hasOpen && run.Start <= m_open.End && run.End >= m_open.Start) {
        const uint64_t before = m_open.End - m_open.Start;
        m_open.Start = std::min(m_open.Start, run.Start);
        m_open.End = std::max(m_open.End, run.End);
        m_unreadableBytes += (m_open.End - m_open.Start) - before;
        return;
    }
    if (m_hasOpen)
        LogOpenRun();
    m_open = run;
    m_hasOpen = true;
    m_unreadableBytes += run.End - run.Start;
}

void CUnreadableRunLog::Flush()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_hasOpen)
        LogOpenRun();
}

uint64_t CUnreadableRunLog::UnreadableBytes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_unreadableBytes;
}

void CUnreadableRunLog::LogOpenRun()
{
    const UnreadableRun run = m_open;
    m_hasOpen = false;
    const unsigned long long first = run.Start / SectorBytes;
    const unsigned long long last = (run.End + SectorBytes - 1) / SectorBytes - 1;
    theLog.Printf("Could not read sectors %llu to %llu of %s (%llu sectors, bytes %llu to %llu): %s "
                  "(errno = %d); they stand as unreadable",
                  first, last, m_what.c_str(), last - first + 1, static_cast<unsigned long long>(run.Start),
                  static_cast<unsigned long long>(run.End),
                  ondrevo::platform::SystemErrorText(run.Error).c_str(), run.Error);
    // Kept merged: a run that meets or overlaps runs logged before takes their place.
    uint64_t start = run.Start;
    uint64_t end = run.End;
    auto it = m_logged.upper_bound(start);
    if (it != m_logged.begin()) {
        auto before = std::prev(it);
        if (before->second >= start)
            it = before;
    }
    while (it != m_logged.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = m_logged.erase(it);
    }
    m_logged.emplace(start, end);
}
