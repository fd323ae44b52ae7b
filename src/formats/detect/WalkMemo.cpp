#include "formats/detect/WalkMemo.h"

#include <algorithm>

namespace {

// A walk leaves what it learnt at its first state in each stretch of this many bytes; a walk that
// joins another goes at most this far before it meets what the other left.
constexpr uint64_t Granule = 4096;
constexpr uint64_t StateBits = 2;
// Bounds the memory a source full of distinct chains could take; the memo then starts afresh.
constexpr size_t MostKnown = 1 << 18;
// A raw pass sizes its files in ascending order of their starts, and sizes again only files that
// start within one of its views (64 MiB) before the one it sizes now.
constexpr uint64_t KeptBehind = 0x4000000;

uint64_t Key(uint64_t position, uint8_t state)
{
    return position << StateBits | state;
}

uint64_t PositionOf(uint64_t key)
{
    return key >> StateBits;
}

} // namespace

CMemoWalk::CMemoWalk(CWalkMemo* memo, uint64_t viewStart, uint64_t viewLength, uint64_t value)
    : m_memo(memo), m_base(viewStart), m_viewEnd(viewStart + viewLength), m_value(value)
{
    if (m_memo == nullptr)
        return;
    auto& known = m_memo->m_known;
    if (known.size() > MostKnown) {
        known.clear();
        return;
    }
    // What lies further behind serves no walk to come.
    if (viewStart > KeptBehind)
        known.erase(known.begin(), known.lower_bound(Key(viewStart - KeptBehind, 0)));
}

std::optional<CMemoWalk::Known> CMemoWalk::Visit(uint8_t state, uint64_t position)
{
    m_state = state;
    m_position = m_base + position;
    m_broken = false;
    if (m_memo == nullptr)
        return std::nullopt;
    ++m_memo->m_steps;
    const uint64_t granule = m_position / Granule;
    if (granule == m_lastGranule)
        return std::nullopt;
    m_lastGranule = granule;

    const uint64_t key = Key(m_position, state);
    const auto found = m_memo->m_known.find(key);
    if (found != m_memo->m_known.end()) {
        const std::shared_ptr<CWalkMemo::Outcome> outcome = CWalkMemo::Latest(found->second);
        if (outcome->Reach <= m_viewEnd && outcome->Least <= m_value && m_value <= outcome->Most &&
            outcome != m_outcome) {
            if (outcome->Final) {
                m_reach = std::max(m_reach, outcome->Reach);
                Holds(outcome->Least, outcome->Most);
                Close(true, 0, outcome->Position);
                return Known{true, 0, outcome->Position - m_base};
            }
            if (outcome->Position > m_position) {
                // Goes on where the earlier walk stopped; what this one finds from there is theirs too.
                m_reach = std::max(m_reach, outcome->Reach);
                Holds(outcome->Least, outcome->Most);
                m_joined.push_back(outcome);
                m_lastGranule = ~0ull;
                return Known{false, outcome->State, outcome->Position - m_base};
            }
        }
    }
    m_passed.push_back(key);
    return std::nullopt;
}

void CMemoWalk::Reads(uint64_t end)
{
    if (m_broken)
        return;
    if (m_base + end > m_viewEnd)
        Break();
    else
        m_reach = std::max(m_reach, m_base + end);
}

void CMemoWalk::Break()
{
    if (m_broken)
        return;
    m_broken = true;
    Close(false, m_state, m_position);
}

void CMemoWalk::Keep()
{
    if (m_memo == nullptr || m_broken)
        return;
    Record(false, m_state, m_position);
    // The states at and after the one visited last learn only where this walk goes from there.
    std::erase_if(m_passed, [&](uint64_t key) { return PositionOf(key) < m_position; });
}

void CMemoWalk::Holds(uint64_t least, uint64_t most)
{
    m_least = std::max(m_least, least);
    m_most = std::min(m_most, most);
}

void CMemoWalk::Finish(uint64_t result)
{
    Close(true, 0, m_base + result);
}

std::optional<uint64_t> CMemoWalk::Arrive(uint64_t& position)
{
    for (;;) {
        // Past every view (their lengths fit 32 bits), and past what the memo's keys hold.
        if (position > 0xFFFFFFFF) {
            Break();
            return position;
        }
        if (const auto known = Visit(0, position)) {
            if (known->Final)
                return known->Position;
            position = known->Position;
            continue;
        }
        if (position >= m_viewEnd - m_base) {
            Break();
            return position;
        }
        return std::nullopt;
    }
}

void CMemoWalk::Close(bool final, uint8_t state, uint64_t position)
{
    if (m_memo != nullptr && (!m_passed.empty() || !m_joined.empty() || m_outcome != nullptr))
        Record(final, state, position);
    m_passed.clear();
    m_joined.clear();
    m_outcome.reset();
    m_reach = 0;
    m_least = 0;
    m_most = ~0ull;
}

void CMemoWalk::Record(bool final, uint8_t state, uint64_t position)
{
    auto& known = m_memo->m_known;
    // The bound holds within one walk too: one walk over data full of short stretches (tiny images,
    // each ending what a stretch learns) would otherwise leave a record at every one of them.
    if (known.size() + m_passed.size() > MostKnown)
        known.clear();
    if (m_outcome == nullptr)
        m_outcome = std::make_shared<CWalkMemo::Outcome>();
    ++m_memo->m_writes;
    m_outcome->Final = final;
    m_outcome->State = state;
    m_outcome->Position = position;
    m_outcome->Reach = m_reach;
    m_outcome->Least = m_least;
    m_outcome->Most = m_most;
    for (const uint64_t key : m_passed)
        // A state whose walk stops at itself teaches nothing.
        if (final || PositionOf(key) < position) {
            known[key] = m_outcome;
            ++m_memo->m_writes;
        }
    for (const std::shared_ptr<CWalkMemo::Outcome>& joined : m_joined) {
        joined->Forward = m_outcome;
        ++m_memo->m_writes;
    }
    m_joined.clear();
}

CWalkMemo::Outcome::~Outcome()
{
    // Each link held by nothing else goes now, without the next one's destructor running inside
    // this one's.
    std::shared_ptr<Outcome> next = std::move(Forward);
    while (next != nullptr && next.use_count() == 1)
        next = std::move(next->Forward);
}

const std::shared_ptr<CWalkMemo::Outcome>& CWalkMemo::Latest(std::shared_ptr<Outcome>& slot)
{
    // Chains of forwards grow one walk at a time; each lookup shortens the one it follows.
    std::shared_ptr<Outcome> latest = slot;
    while (latest->Forward != nullptr)
        latest = latest->Forward;
    for (std::shared_ptr<Outcome> at = slot; at != latest;) {
        std::shared_ptr<Outcome> next = at->Forward;
        at->Forward = latest;
        at = std::move(next);
    }
    slot = std::move(latest);
    return slot;
}
