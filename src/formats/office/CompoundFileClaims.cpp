/*
 * Grants each sector position to its first claimant under one lock, forgetting all claims once the
 * map fills, so the same owner's repeat claims succeed.
 */
#include "formats/office/CompoundFileClaims.h"

bool CCompoundFileClaims::Claim(uint64_t owner, uint64_t position)
{
    const std::lock_guard lock(m_mutex);
    if (m_owners.size() >= kMostSectors)
        m_owners.clear();
    const auto [it, added] = m_owners.emplace(position, owner);
    return added || it->second == owner;
}
