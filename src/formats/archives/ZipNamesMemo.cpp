#include "formats/archives/ZipNamesMemo.h"

namespace {

// Bounds the memory a source full of distinct archives could take (one place per 4 KiB of 1 GiB); the
// memo then starts afresh, as the places behind a raw pass serve no walk to come.
constexpr size_t MostKnown = 1 << 18;

} // namespace

std::optional<CZipNamesMemo::Outcome> CZipNamesMemo::Find(uint64_t position, uint64_t viewEnd) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_known.find(position);
    if (found == m_known.end() || found->second.Reach > viewEnd)
        return std::nullopt;
    return found->second;
}

void CZipNamesMemo::Keep(uint64_t position, const Outcome& outcome)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_known.size() >= MostKnown)
        m_known.clear();
    m_known[position] = outcome;
}

void CZipNamesMemo::CountSteps(uint64_t steps)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_steps += steps;
}
