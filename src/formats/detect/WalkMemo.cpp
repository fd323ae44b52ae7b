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

CMemoWalk::CMemoWalk(CWalkMemo* memo, uint64_t viewStart, uint64_t viewLength)
    : m_memo(memo), m_base(viewStart), m_viewEnd(viewStart + viewLength)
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
    if (found != m_memo->m_known.end() && found->second->Reach <= m_viewEnd) {
        const std::shared_ptr<CWalkMemo::Outcome> outcome = found->second;
        if (outcome->Final) {
            m_reach = std::max(m_reach, outcome->Reach);
            Close(true, 0, outcome->Position);
            return Known{true, 0, outcome->Position - m_base};
        }
        if (outcome->Position > m_position) {
            // Goes on where the earlier walk stopped; what this one finds from there is theirs too.
            m_reach = std::max(m_reach, outcome->Reach);
            m_joined.push_back(outcome);
            m_lastGranule = ~0ull;
            return Known{false, outcome->State, outcome->Position - m_base};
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
    const auto outcome =
        std::make_shared<CWalkMemo::Outcome>(CWalkMemo::Outcome{false, m_state, m_position, m_reach});
    std::vector<uint64_t> ahead;
    for (const uint64_t key : m_passed) {
        if (PositionOf(key) < m_position)
            m_memo->m_known[key] = outcome;
        else
            ahead.push_back(key);
    }
    for (const std::shared_ptr<CWalkMemo::Outcome>& joined : m_joined)
        *joined = *outcome;
    m_passed = std::move(ahead);
    m_joined.push_back(outcome);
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
    if (m_memo != nullptr && (!m_passed.empty() || !m_joined.empty())) {
        const auto outcome =
            std::make_shared<CWalkMemo::Outcome>(CWalkMemo::Outcome{final, state, position, m_reach});
        for (const uint64_t key : m_passed)
            // A state whose walk stops at itself teaches nothing.
            if (final || PositionOf(key) < position)
                m_memo->m_known[key] = outcome;
        for (const std::shared_ptr<CWalkMemo::Outcome>& joined : m_joined)
            *joined = *outcome;
    }
    m_passed.clear();
    m_joined.clear();
    m_reach = 0;
    m_lastGranule = ~0ull;
}
