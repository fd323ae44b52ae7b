/*
 * Finds byte patterns in a reader's data and remembers what searches learnt, so that searches
 * through views at many starts over one source do not read the same bytes again. Find asks the
 * memo's attached stream first. What the stream cannot answer goes to FindRemembered, which uses
 * and extends the memo's single no-match span for that pattern set. Only the rest goes to Scan,
 * which reads windows through Load and ReadFully. Answers found by reading go back to the stream
 * through Learn, so that a resumed run can replay them.
 */
#include "formats/detect/ByteSearch.h"

#include "filesystems/DataReader.h"
#include "formats/detect/ByteSearchStream.h"
#include "formats/detect/FindBytes.h"

#include <algorithm>
#include <cstring>

uint32_t ReadFully(CDataReader& reader, uint64_t position, uint8_t* destination, uint32_t count)
{
    // A read that returns 0 ends the loop. For example, count 10 with reads of 6 and then 0 leaves
    // placed at 6, writes 4 filler bytes and returns 6.
    uint32_t placed = 0;
    while (placed < count) {
        const uint32_t got = reader.Read(position + placed, destination + placed, count - placed);
        if (got == 0)
            break;
        placed += got;
    }
    std::memset(destination + placed, CDataReader::kFiller, count - placed);
    return placed;
}

bool BytesAt(CDataReader& reader, uint64_t position, std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (reader.ReadU8(position + i) != static_cast<uint8_t>(bytes[i]))
            return false;
    return true;
}

void CByteSearch::Load(uint64_t position, uint32_t count)
{
    m_window.resize(count);
    ReadFully(m_reader, position, m_window.data(), count);
    m_windowStart = position;
}

namespace {

// Checkpoints take up to 8 KiB each: this bounds them to 16 MiB.
constexpr size_t MostLzwCheckpoints = 2048;
// A raw pass sizes again only files that start within one of its views (64 MiB) before.
constexpr uint64_t LzwKeptBehind = 0x4000000;

} // namespace

LzwImage* CByteSearchMemo::LzwImageAt(uint64_t imageData, uint64_t viewStart, bool create)
{
    // The test against LzwKeptBehind keeps the subtraction from wrapping. Images more than 64 MiB
    // behind the view are dropped, and their checkpoints are uncounted so that AddsLzwCheckpoint
    // has room again.
    if (viewStart > LzwKeptBehind) {
        const auto behind = m_lzw.lower_bound(viewStart - LzwKeptBehind);
        for (auto at = m_lzw.begin(); at != behind; ++at)
            m_lzwCheckpoints -= at->second.Points.size();
        m_lzw.erase(m_lzw.begin(), behind);
    }
    // operator[] inserts an empty LzwImage when none is kept for imageData.
    if (create)
        return &m_lzw[imageData];
    const auto found = m_lzw.find(imageData);
    return found != m_lzw.end() ? &found->second : nullptr;
}

bool CByteSearchMemo::AddsLzwCheckpoint()
{
    if (m_lzwCheckpoints >= MostLzwCheckpoints)
        return false;
    ++m_lzwCheckpoints;
    return true;
}

CByteSearchMemo::Known& CByteSearchMemo::For(std::initializer_list<std::string_view> patterns)
{
    // Sets match only with the same patterns in the same order, so a reordered list gets an entry
    // of its own.
    for (Known& known : m_known)
        if (std::equal(known.Patterns.begin(), known.Patterns.end(), patterns.begin(), patterns.end()))
            return known;
    Known& known = m_known.emplace_back();
    known.Patterns.assign(patterns.begin(), patterns.end());
    return known;
}

uint64_t CByteSearch::Find(uint64_t from, uint64_t end, std::initializer_list<std::string_view> patterns)
{
    size_t longest = 0;
    for (std::string_view pattern : patterns)
        longest = std::max(longest, pattern.size());
    // Empty patterns or an empty range return without any read.
    if (longest == 0 || from >= end)
        return NotFound;
    CByteSearchStream* stream = m_memo != nullptr ? m_memo->m_stream : nullptr;
    if (stream == nullptr)
        return FindRemembered(from, end, patterns, longest);
    const uint64_t base = m_reader.GetViewStart();
    const CByteSearchStream::Reply reply = stream->Ask(base, m_reader.GetLimit(), from, end, patterns);
    if (reply.How == CByteSearchStream::Reply::Kind::Known)
        return reply.Position;
    // A Read reply means no match lies before reply.Position, so the memo and Scan start there.
    const uint64_t found = reply.How == CByteSearchStream::Reply::Kind::Found
                               ? reply.Position
                               : FindRemembered(reply.Position, end, patterns, longest);
    stream->Learn(base, found);
    return found;
}

uint64_t CByteSearch::FindRemembered(uint64_t from, uint64_t end,
                                     std::initializer_list<std::string_view> patterns, size_t longest)
{
    if (m_memo == nullptr || from >= end)
        return Scan(from, end, patterns, longest);

    // Positions below solid hold every byte of the longest pattern inside the view: what the memo
    // knows holds there, and what this search finds there holds for every other view.
    CByteSearchMemo::Known& known = m_memo->For(patterns);
    const uint64_t base = m_reader.GetViewStart();
    const uint64_t length = m_reader.GetViewLength();
    // For a view of length 100 and a longest pattern of 4, solid is base + 97. A view shorter than
    // the pattern gives solid = base, and nothing is learnt.
    const uint64_t solid = base + (length >= longest ? length - longest + 1 : 0);
    uint64_t start = from;
    if (known.From <= base + from && base + from <= known.To) {
        // A match recorded at To counts only below solid; a later one may have read filler bytes.
        if (known.MatchAtTo && known.To < solid)
            return known.To < base + end ? known.To - base : NotFound;
        // With base 1000, from 10 and a known span [1005, 1050), the scan starts at view position
        // 50.
        start = std::max(from, std::min(known.To, solid) - base);
        if (start >= end)
            return NotFound;
    }
    const uint64_t found = Scan(start, end, patterns, longest);

    const uint64_t learntFrom = base + start;
    // Matches at or past solid involve bytes past the view, so they are not recorded as matches.
    const bool match = found != NotFound && base + found < solid;
    const uint64_t learntTo = std::min(found != NotFound ? base + found : base + end, solid);
    // An empty span without a match teaches nothing.
    if (learntTo < learntFrom || (learntTo == learntFrom && !match))
        return found;
    // One span per set is kept: a span that continues the known one extends it, and any other span
    // replaces it.
    if (known.From <= learntFrom && learntFrom <= known.To) {
        // Joins what was known: the span without a match grows.
        if (learntTo > known.To || (learntTo == known.To && match)) {
            known.To = learntTo;
            known.MatchAtTo = match;
        }
    } else {
        known.From = learntFrom;
        known.To = learntTo;
        known.MatchAtTo = match;
    }
    return found;
}

uint64_t CByteSearch::Scan(uint64_t from, uint64_t end, std::initializer_list<std::string_view> patterns,
                           size_t longest)
{
    for (uint64_t start = from; start < end;) {
        // Searches that move forward by little reuse the window they already read.
        const bool covered =
            !m_window.empty() && start >= m_windowStart && start + longest <= m_windowStart + m_window.size();
        if (!covered)
            Load(start, static_cast<uint32_t>(WindowSize + longest - 1));
        const uint64_t offset = start - m_windowStart;
        // Start positions whose whole pattern lies inside the window.
        const uint64_t starts = std::min<uint64_t>(m_window.size() - (longest - 1) - offset, end - start);
        const std::string_view window(reinterpret_cast<const char*>(m_window.data()) + offset,
                                      starts + longest - 1);
        uint64_t best = NotFound;
        for (std::string_view pattern : patterns) {
            const size_t at = FindBytes(window, pattern);
            // Shorter patterns may match beyond the last start. Those positions belong to the next
            // window or lie past end.
            if (at != std::string_view::npos && at < starts)
                best = std::min<uint64_t>(best, at);
        }
        if (best != NotFound)
            return start + best;
        // The next window is loaded from the first unchecked start, so a pattern that spans the
        // boundary is still found whole.
        start += starts;
    }
    return NotFound;
}
