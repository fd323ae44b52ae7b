#include "engine/ResultSet.h"

#include <algorithm>

size_t ResultSet::Append(const FoundItem& item)
{
    std::lock_guard lock(m_lock);
    m_items.push_back(item);
    return m_items.size() - 1;
}

size_t ResultSet::Count() const
{
    std::lock_guard lock(m_lock);
    return m_items.size();
}

FoundItem& ResultSet::At(size_t index)
{
    std::lock_guard lock(m_lock);
    return m_items.at(index);
}

const FoundItem& ResultSet::At(size_t index) const
{
    std::lock_guard lock(m_lock);
    return m_items.at(index);
}

namespace {

bool SameSource(const DiskSource& a, const DiskSource& b)
{
    return a.Kind == b.Kind && a.DriveLetter == b.DriveLetter && a.DiskNumber == b.DiskNumber &&
           a.StartSector == b.StartSector && a.ImagePath == b.ImagePath;
}

} // namespace

void ResultSet::NoteUnreadableSource(const DiskSource& source, int error)
{
    const auto same = [&source](const UnreadableSource& noted) { return SameSource(noted.Source, source); };
    std::lock_guard lock(m_lock);
    if (std::none_of(m_unreadable.begin(), m_unreadable.end(), same))
        m_unreadable.push_back({source, error});
}

void ResultSet::NoteUnreadableSectors(const DiskSource& source)
{
    const auto same = [&source](const DiskSource& noted) { return SameSource(noted, source); };
    std::lock_guard lock(m_lock);
    if (std::none_of(m_withUnreadableSectors.begin(), m_withUnreadableSectors.end(), same))
        m_withUnreadableSectors.push_back(source);
}

std::vector<DiskSource> ResultSet::SourcesWithUnreadableSectors() const
{
    std::lock_guard lock(m_lock);
    std::vector<DiskSource> sources;
    for (const DiskSource& source : m_withUnreadableSectors)
        if (std::none_of(m_unreadable.begin(), m_unreadable.end(), [&source](const UnreadableSource& unread) {
                return SameSource(unread.Source, source);
            }))
            sources.push_back(source);
    return sources;
}

std::vector<UnreadableSource> ResultSet::UnreadableSources() const
{
    std::lock_guard lock(m_lock);
    return m_unreadable;
}

void ResultSetList::Append(std::shared_ptr<ResultSet> set)
{
    std::lock_guard lock(m_lock);
    m_sets.push_back(std::move(set));
}

size_t ResultSetList::Count() const
{
    std::lock_guard lock(m_lock);
    return m_sets.size();
}

std::shared_ptr<ResultSet> ResultSetList::At(size_t index) const
{
    std::lock_guard lock(m_lock);
    return index < m_sets.size() ? m_sets[index] : nullptr;
}

std::shared_ptr<ResultSet> ResultSetList::Newest() const
{
    std::lock_guard lock(m_lock);
    return m_sets.empty() ? nullptr : m_sets.back();
}

void ResultSetList::Remove(const std::shared_ptr<ResultSet>& set)
{
    std::lock_guard lock(m_lock);
    m_sets.erase(std::remove(m_sets.begin(), m_sets.end(), set), m_sets.end());
}

std::vector<std::shared_ptr<ResultSet>> ResultSetList::All() const
{
    std::lock_guard lock(m_lock);
    return m_sets;
}
