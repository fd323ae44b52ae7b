#include "disk/SectorRangeRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/ErrorText.h"

namespace {

constexpr uint64_t SectorBytes = 512;
// The most one read request of the kernel asks of a disk: a longer read is passed on in pieces,
// and one that fails returns the pieces before the failed one. Where a read failed, the bad sector
// lies within this much of where it stopped.
constexpr uint64_t KernelRequestBytes = 128 * 1024;

uint64_t NextBound(uint64_t position, uint64_t unit)
{
    return (position / unit + 1) * unit;
}

void AddFailedSector(RangeReadResult& result, uint64_t start, uint64_t end, int error)
{
    if (!result.Failed.empty() && result.Failed.back().End == start) {
        result.Failed.back().End = end;
        return;
    }
    result.Failed.push_back(UnreadableRun{start, end, error});
}

// The sectors of one source that failed alone, as merged byte ranges.
class CRememberedSectors
{
public:
    void Add(uint64_t start, uint64_t end, int error)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_runs.upper_bound(start);
        if (it != m_runs.begin()) {
            auto before = std::prev(it);
            if (before->second.End >= start && before->second.Error == error)
                it = before;
        }
        while (it != m_runs.end() && it->first <= end && it->second.Error == error) {
            start = std::min(start, it->first);
            end = std::max(end, it->second.End);
            it = m_runs.erase(it);
        }
        m_runs[start] = Run{end, error};
    }
    // The first remembered run that ends after from and starts before limit.
    bool First(uint64_t from, uint64_t limit, UnreadableRun& run) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_runs.upper_bound(from);
        if (it != m_runs.begin() && std::prev(it)->second.End > from)
            --it;
        if (it == m_runs.end() || it->first >= limit)
            return false;
        run = UnreadableRun{it->first, it->second.End, it->second.Error};
        return true;
    }

private:
    struct Run
    {
        uint64_t End;
        int Error;
    };
    mutable std::mutex m_lock;
    std::map<uint64_t, Run> m_runs;
};

// Every source's remembered sectors, for the program's run.
class CRememberedSources
{
public:
    static CRememberedSources& Instance()
    {
        static CRememberedSources sources;
        return sources;
    }
    bool Empty() const { return m_count.load(std::memory_order_acquire) == 0; }
    std::shared_ptr<CRememberedSectors> Find(const ondrevo::platform::SourceIdentity& identity)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto it = m_sources.find(identity);
        return it == m_sources.end() ? nullptr : it->second;
    }
    std::shared_ptr<CRememberedSectors> Get(const ondrevo::platform::SourceIdentity& identity)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::shared_ptr<CRememberedSectors>& sectors = m_sources[identity];
        if (!sectors)
            sectors = std::make_shared<CRememberedSectors>();
        m_count.store(m_sources.size(), std::memory_order_release);
        return sectors;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sources.clear();
        m_count.store(0, std::memory_order_release);
    }

private:
    std::mutex m_lock;
    std::map<ondrevo::platform::SourceIdentity, std::shared_ptr<CRememberedSectors>> m_sources;
    std::atomic<size_t> m_count{0};
};

// How one salvaging read reaches its source: its remembered sectors (looked up only where some
// source has any, or once a read failed), and past the page cache once a read of a block device
// failed.
class CSourceReads
{
public:
    explicit CSourceReads(int fd) : m_fd(fd)
    {
        if (!CRememberedSources::Instance().Empty() && Identify())
            m_remembered = CRememberedSources::Instance().Find(m_identity);
        // A block device that failed before is read past the page cache from the start: a read
        // through the cache reads ahead into bad sectors, and fails them again unseen.
        if (m_remembered)
            ReadPastCache();
    }

    // The unit a sector is read alone in.
    uint64_t Unit() const { return m_direct ? m_direct->SectorSize() : SectorBytes; }

    size_t Read(uint64_t position, uint8_t* buffer, size_t count)
    {
        if (m_direct)
            return m_direct->ReadAtOnce(position, buffer, count);
        return ondrevo::platform::ReadAtOnce(m_fd, position, buffer, count);
    }

    // A read failed: what follows of this read goes past the page cache, where there is one.
    void ReadPastCache()
    {
        if (m_triedDirect)
            return;
        m_triedDirect = true;
        const int error = errno;
        auto direct = std::make_unique<ondrevo::platform::CDirectDeviceReader>(m_fd);
        if (direct->IsValid())
            m_direct = std::move(direct);
        errno = error;
    }

    // Whether sectors of the source failed before: its reads then ask no more than one request of
    // the kernel, so that a read meets at most one bad sector.
    bool HasFailed() const { return m_remembered != nullptr; }

    bool RememberedFrom(uint64_t from, uint64_t limit, UnreadableRun& run) const
    {
        return m_remembered && m_remembered->First(from, limit, run);
    }

    void Remember(uint64_t start, uint64_t end, int error)
    {
        if (!m_remembered && Identify())
            m_remembered = CRememberedSources::Instance().Get(m_identity);
        if (m_remembered)
            m_remembered->Add(start, end, error);
    }

private:
    bool Identify()
    {
        if (!m_identified) {
            const int error = errno;
            m_identified = ondrevo::platform::IdentifySource(m_fd, m_identity);
            errno = error;
        }
        return m_identified;
    }

    int m_fd;
    bool m_identified = false;
    ondrevo::platform::SourceIdentity m_identity;
    std::shared_ptr<CRememberedSectors> m_remembered;
    bool m_triedDirect = false;
    std::unique_ptr<ondrevo::platform::CDirectDeviceReader> m_direct;
};

} // namespace

uint64_t RangeReadResult::UnreadableBytes() const
{
    uint64_t bytes = 0;
    for (const UnreadableRun& run : Failed)
        bytes += run.End - run.Start;
    return bytes;
}

bool HasUnreadableSectors(int fd)
{
    if (CRememberedSources::Instance().Empty())
        return false;
    ondrevo::platform::SourceIdentity identity;
    return ondrevo::platform::IdentifySource(fd, identity) && CRememberedSources::Instance().Find(identity);
}

void ForgetUnreadableSectors()
{
    CRememberedSources::Instance().Clear();
}

RangeReadResult ReadRangeSalvaging(int fd, uint64_t position, void* buffer, size_t count, uint8_t filler,
                                   const ReadStopTest& stop)
{
    RangeReadResult result;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (fd < 0) {
        result.EndError = EBADF;
        return result;
    }
    CSourceReads source(fd);
    const uint64_t end = position + count;
    size_t at = 0;
    // How much the next read asks for: all that is left until a read fails.
    uint64_t ask = count;
    // Up to here reads ask for one sector each: a read that failed or came back short asked for
    // them. When that read was more than one request of the kernel, the kernel may have failed
    // more than one of them, and the window is kept past the first bad sector found in it.
    uint64_t oneByOneUntil = 0;
    bool keepWindow = false;
    bool failed = false;
    while (at < count) {
        if (failed && stop && stop()) {
            std::memset(bytes + at, filler, count - at);
            result.Stopped = true;
            result.Known = at;
            return result;
        }
        const uint64_t from = position + at;
        const uint64_t unit = source.Unit();
        // A sector that failed before is not asked for again.
        uint64_t limit = count - at;
        UnreadableRun known;
        if (source.RememberedFrom(from, end, known)) {
            if (known.Start <= from) {
                const size_t upTo = static_cast<size_t>(std::min(known.End, end) - position);
                std::memset(bytes + at, filler, upTo - at);
                AddFailedSector(result, from, position + upTo, known.Error);
                at = upTo;
                continue;
            }
            limit = known.Start - from;
        }
        if (failed || source.HasFailed())
            limit = std::min(limit, KernelRequestBytes);
        uint64_t want = std::min(ask, limit);
        if (from < oneByOneUntil)
            want = std::min(want, NextBound(from, unit) - from);
        else if (want < count - at) {
            // A short ask ends on a sector bound, so that a sector is either read alone or not at all.
            const uint64_t bound = (from + want + unit - 1) / unit * unit;
            want = std::min<uint64_t>(bound - from, limit);
        }
        errno = 0;
        const size_t got = source.Read(from, bytes + at, static_cast<size_t>(want));
        at += got;
        if (got == want) {
            ask = position + at < oneByOneUntil ? unit
                                                : std::min<uint64_t>(std::max<uint64_t>(ask, 1) * 2, count);
            continue;
        }
        const int error = errno;
        if (got == 0 && error == 0) {
            // The data ends here: nothing after it is known.
            result.Known = at;
            result.EndError = 0;
            return result;
        }
        if (got != 0 || from + want > NextBound(from, unit)) {
            // The read stopped short, at the end of the data or where it failed, or failed whole:
            // what it asked for is read one sector at a time, so that the next read to fail is a
            // bad sector alone (and a block device is read past the page cache from here on).
            failed = failed || got == 0;
            source.ReadPastCache();
            oneByOneUntil = from + want;
            keepWindow = want - got > KernelRequestBytes;
            ask = source.Unit();
            continue;
        }
        // The sector read alone failed: it is unreadable.
        failed = true;
        const size_t upTo = static_cast<size_t>(std::min(NextBound(from, unit), end) - position);
        std::memset(bytes + at, filler, upTo - at);
        AddFailedSector(result, from, position + upTo, error);
        source.Remember(from / unit * unit, NextBound(from, unit), error);
        at = upTo;
        if (!keepWindow)
            oneByOneUntil = 0;
        ask = unit;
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

int ReadSalvaged(int fd, uint64_t position, void* buffer, uint64_t bytes, CUnreadableRunLog& runLog,
                 std::vector<UnreadableRun>* unreadable,
                 const std::function<int(uint64_t, uint64_t, int)>& reportShort, const ReadStopTest& stop)
{
    if (unreadable != nullptr)
        unreadable->clear();
    const RangeReadResult read =
        ReadRangeSalvaging(fd, position, buffer, static_cast<size_t>(bytes), 0, stop);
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
