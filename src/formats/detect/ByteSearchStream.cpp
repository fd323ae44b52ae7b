#include "formats/detect/ByteSearchStream.h"

#include "formats/detect/ByteSearch.h"
#include "formats/detect/FindBytes.h"

#include <algorithm>

namespace {

constexpr uint64_t NotFound = CByteSearch::NotFound;
// A run that has asked this many searches waits no more: a file whose rules ask ever more (data
// crafted full of markers) is sized through reads rather than keep and replay an ever longer record.
constexpr size_t MostAnswersKept = 8;

} // namespace

CByteSearchStream::CRun::CRun(CByteSearchStream& stream, std::vector<ByteSearchAnswer>& answers,
                              const ByteSearchWait* waited, bool mayWait)
    : m_stream(stream), m_answers(answers), m_waited(waited), m_mayWait(mayWait)
{
    m_stream.m_run = this;
}

CByteSearchStream::CRun::~CRun()
{
    m_stream.m_run = nullptr;
}

void CByteSearchStream::Take(uint64_t first, const uint8_t* bytes, uint64_t size, uint64_t next, bool more)
{
    m_first = first;
    m_bytes = bytes;
    m_size = bytes != nullptr ? size : 0;
    m_next = next;
    m_more = more;
    for (Set& set : m_sets) {
        set.Searched = false;
        set.Matches.clear();
        std::fill(set.NextKnown.begin(), set.NextKnown.end(), 0);
    }
}

void CByteSearchStream::End()
{
    Take(0, nullptr, 0, 0, false);
}

bool CByteSearchStream::IsAnswerable(ByteSearchWait& wait)
{
    const Located at = Locate(wait.Query.Set, std::max(wait.Query.From, wait.SearchedTo), wait.Query.End);
    if (at.What != Located::Kind::Wait)
        return true;
    wait.SearchedTo = at.Position;
    return false;
}

CByteSearchStream::Reply CByteSearchStream::Ask(uint64_t base, uint64_t limit, uint64_t from, uint64_t end,
                                                std::initializer_list<std::string_view> patterns)
{
    const ByteSearchQuery query{SetOf(patterns), base + from, base + end};
    m_asked = {query, NotFound};
    uint64_t start = query.From;
    if (m_run != nullptr) {
        // A run that resumes asks what the runs before it asked, in the same order.
        std::vector<ByteSearchAnswer>& answers = m_run->m_answers;
        if (m_run->m_replayed < answers.size()) {
            const ByteSearchAnswer& answer = answers[m_run->m_replayed];
            if (answer.Query == query) {
                ++m_run->m_replayed;
                return {Reply::Kind::Known, answer.Position == NotFound ? NotFound : answer.Position - base};
            }
            answers.resize(m_run->m_replayed); // the source changed under the runs: ask afresh
        }
        const ByteSearchWait* waited = m_run->m_waited;
        if (waited != nullptr && waited->Query == query)
            start = std::max(start, waited->SearchedTo);
    }
    if (limit != m_limit)
        return {Reply::Kind::Read, from};
    const Located at = Locate(query.Set, start, query.End);
    switch (at.What) {
    case Located::Kind::Found:
        return {Reply::Kind::Found, at.Position - base};
    case Located::Kind::None:
        return {Reply::Kind::Found, NotFound};
    case Located::Kind::Wait:
        if (m_run != nullptr && m_run->MayWait())
            throw CByteSearchPending{{query, at.Position}};
        break;
    case Located::Kind::Read:
        break;
    }
    return {Reply::Kind::Read, at.Position - base};
}

bool CByteSearchStream::CRun::MayWait() const
{
    return m_mayWait && m_answers.size() < MostAnswersKept;
}

void CByteSearchStream::Learn(uint64_t base, uint64_t found)
{
    // A run that may not wait is never resumed: nothing to replay.
    if (m_run == nullptr || !m_run->MayWait())
        return;
    m_asked.Position = found == NotFound ? NotFound : base + found;
    m_run->m_answers.push_back(m_asked);
    m_run->m_replayed = m_run->m_answers.size();
}

size_t CByteSearchStream::SetOf(std::initializer_list<std::string_view> patterns)
{
    for (size_t i = 0; i < m_sets.size(); ++i)
        if (std::equal(m_sets[i].Patterns.begin(), m_sets[i].Patterns.end(), patterns.begin(),
                       patterns.end()))
            return i;
    Set& set = m_sets.emplace_back();
    set.Patterns.assign(patterns.begin(), patterns.end());
    for (const std::string& pattern : set.Patterns)
        set.Longest = std::max(set.Longest, pattern.size());
    set.Next.assign(set.Patterns.size(), NotFound);
    set.NextKnown.assign(set.Patterns.size(), 0);
    return m_sets.size() - 1;
}

CByteSearchStream::Located CByteSearchStream::Locate(size_t index, uint64_t start, uint64_t end)
{
    if (start >= end)
        return {Located::Kind::None, 0};
    Set& set = m_sets[index];
    if (m_bytes == nullptr || start < m_first)
        return {Located::Kind::Read, start}; // passed: the stream holds those bytes no more
    const uint64_t blockEnd = EndOf(set);
    if (start < blockEnd) {
        const uint64_t match = FirstMatch(set, start);
        if (match != NotFound)
            return match < end ? Located{Located::Kind::Found, match} : Located{Located::Kind::None, 0};
        if (end <= blockEnd)
            return {Located::Kind::None, 0};
        start = blockEnd;
    }
    // Positions the blocks to come will hold; any others (the stream ended, or could not read them)
    // are searched through the source.
    if (m_more && start >= m_next)
        return {Located::Kind::Wait, start};
    return {Located::Kind::Read, start};
}

uint64_t CByteSearchStream::EndOf(const Set& set) const
{
    // Positions whose every pattern byte the block holds; the rest belong to the next block.
    const uint64_t whole = m_size >= set.Longest ? m_first + m_size - set.Longest + 1 : m_first;
    return m_more ? std::min(whole, m_next) : whole;
}

uint64_t CByteSearchStream::FirstMatch(Set& set, uint64_t position)
{
    const uint64_t end = EndOf(set);
    if (!set.Searched || position > set.SpanTo) {
        set.Searched = true;
        set.SpanFrom = set.SpanTo = position;
        set.Matches.clear();
        for (size_t i = 0; i < set.Patterns.size(); ++i)
            if (set.NextKnown[i] && set.Next[i] < position)
                set.NextKnown[i] = 0;
    } else if (position < set.SpanFrom) {
        const std::vector<uint64_t> earlier = MatchesIn(set, position, set.SpanFrom);
        set.Matches.insert(set.Matches.begin(), earlier.begin(), earlier.end());
        set.SpanFrom = position;
    }
    if (const auto known = std::lower_bound(set.Matches.begin(), set.Matches.end(), position);
        known != set.Matches.end())
        return *known;
    // On from the end of the span to the next match: each pattern's next occurrence is found once.
    uint64_t nearest = NotFound;
    for (size_t i = 0; i < set.Patterns.size(); ++i) {
        if (!set.NextKnown[i]) {
            set.Next[i] = Occurrence(set.Patterns[i], set.SpanTo, end);
            set.NextKnown[i] = 1;
        }
        nearest = std::min(nearest, set.Next[i]);
    }
    if (nearest == NotFound) {
        set.SpanTo = std::max(set.SpanTo, end);
        return NotFound;
    }
    set.Matches.push_back(nearest);
    set.SpanTo = nearest + 1;
    for (size_t i = 0; i < set.Patterns.size(); ++i)
        if (set.Next[i] == nearest)
            set.NextKnown[i] = 0;
    return nearest;
}

std::vector<uint64_t> CByteSearchStream::MatchesIn(const Set& set, uint64_t from, uint64_t to) const
{
    std::vector<uint64_t> matches;
    for (const std::string& pattern : set.Patterns)
        for (uint64_t at = Occurrence(pattern, from, to); at != NotFound;
             at = Occurrence(pattern, at + 1, to))
            matches.push_back(at);
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    return matches;
}

uint64_t CByteSearchStream::Occurrence(const std::string& pattern, uint64_t from, uint64_t to) const
{
    if (from >= to || pattern.empty())
        return NotFound;
    // Every byte of a pattern starting below to lies in the block (to is at most EndOf).
    const std::string_view bytes(reinterpret_cast<const char*>(m_bytes) + (from - m_first),
                                 to - from + pattern.size() - 1);
    const size_t at = FindBytes(bytes, pattern);
    return at != std::string_view::npos && at < to - from ? from + at : NotFound;
}
