#include "disk/SectorRangeRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/LogFile.h"
#include "platform/DeviceFile.h"
#include "platform/ErrorText.h"

namespace {

constexpr uint64_t SectorBytes = 512;

uint64_t NextSectorBound(uint64_t position)
{
    return (position / SectorBytes + 1) * SectorBytes;
}

void AddFailedSector(RangeReadResult& result, uint64_t start, uint64_t end, int error)
{
    if (!result.Failed.empty() && result.Failed.back().End == start) {
        result.Failed.back().End = end;
        return;
    }
    result.Failed.push_back(UnreadableRun{start, end, error});
}

} // namespace

uint64_t RangeReadResult::UnreadableBytes() const
{
    uint64_t bytes = 0;
    for (const UnreadableRun& run : Failed)
        bytes += run.End - run.Start;
    return bytes;
}

RangeReadResult ReadRangeSalvaging(int fd, uint64_t position, void* buffer, size_t count, uint8_t filler)
{
    RangeReadResult result;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (fd < 0) {
        result.EndError = EBADF;
        return result;
    }
    size_t at = 0;
    // How much the next read asks for: all that is left until a read fails.
    uint64_t ask = count;
    while (at < count) {
        const uint64_t from = position + at;
        // A short ask ends on a sector bound, so that a sector is either read alone or not at all.
        uint64_t want = std::min<uint64_t>(ask, count - at);
        if (want < count - at) {
            const uint64_t bound = (from + want + SectorBytes - 1) / SectorBytes * SectorBytes;
            want = std::min<uint64_t>(bound - from, count - at);
        }
        errno = 0;
        const size_t got = ondrevo::platform::ReadAt(fd, from, bytes + at, static_cast<size_t>(want));
        at += got;
        if (got == want) {
            ask = std::min<uint64_t>(std::max<uint64_t>(ask, 1) * 2, count);
            continue;
        }
        const int error = errno;
        if (error == 0) {
            // The data ends here: nothing after it is known.
            result.Known = at;
            result.EndError = 0;
            return result;
        }
        if (got != 0) {
            // It stopped short of what failed: take up again from there, asking as much as before.
            continue;
        }
        const uint64_t sectorEnd = NextSectorBound(position + at) - position;
        if (want <= sectorEnd - at) {
            // The sector read alone failed: it is unreadable.
            const size_t end = static_cast<size_t>(std::min<uint64_t>(sectorEnd, count));
            std::memset(bytes + at, filler, end - at);
            AddFailedSector(result, position + at, position + end, error);
            at = end;
            ask = SectorBytes;
            continue;
        }
        // Something in the part asked for failed: ask for half of it next.
        ask = std::max<uint64_t>(want / 2, 1);
    }
    result.Known = at;
    return result;
}

int ReadSalvaged(int fd, uint64_t position, void* buffer, uint64_t bytes, CUnreadableRunLog& runLog,
                 std::vector<UnreadableRun>* unreadable,
                 const std::function<int(uint64_t, uint64_t, int)>& reportShort)
{
    if (unreadable != nullptr)
        unreadable->clear();
    const RangeReadResult read = ReadRangeSalvaging(fd, position, buffer, static_cast<size_t>(bytes), 0);
    runLog.Add(read.Failed);
    if (unreadable != nullptr) {
        for (const UnreadableRun& run : read.Failed)
            unreadable->push_back(UnreadableRun{run.Start - position, run.End - position, run.Error});
    }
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
