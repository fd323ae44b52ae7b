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

void ResultSet::NoteUnreadableSource(const DiskSource& source, int error)
{
    const auto same = [&source](const UnreadableSource& noted) {
        return noted.Source.Kind == source.Kind && noted.Source.DriveLetter == source.DriveLetter &&
               noted.Source.DiskNumber == source.DiskNumber &&
               noted.Source.StartSector == source.StartSector && noted.Source.ImagePath == source.ImagePath;
    };
    std::lock_guard lock(m_lock);
    if (std::none_of(m_unreadable.begin(), m_unreadable.end(), same))
        m_unreadable.push_back({source, error});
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
