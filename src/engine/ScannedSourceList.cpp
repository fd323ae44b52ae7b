/*
 * Appends and reads disk sources under one mutex. An index is the source's position when appended,
 * and Get copies the entry out, so no reference escapes the lock.
 */
#include "engine/ScannedSourceList.h"

int32_t ScannedSourceList::Append(const DiskSource& source)
{
    std::lock_guard lock(m_lock);
    m_sources.push_back(source);
    return static_cast<int32_t>(m_sources.size() - 1);
}

size_t ScannedSourceList::Count() const
{
    std::lock_guard lock(m_lock);
    return m_sources.size();
}

bool ScannedSourceList::Get(int32_t index, DiskSource& source) const
{
    std::lock_guard lock(m_lock);
    // A negative index and one past the end both give false and leave source untouched.
    if (index < 0 || static_cast<size_t>(index) >= m_sources.size())
        return false;
    source = m_sources[static_cast<size_t>(index)];
    return true;
}
