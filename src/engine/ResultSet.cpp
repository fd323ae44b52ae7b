/*
 * Stores one run's found items and its notes about failing sources behind a single mutex, so the
 * scanning thread and the interface can share a set. ResultSetList guards the list of sets the
 * same way. Sources are compared field by field through SameSource, so each note list keeps at
 * most one entry per source.
 */
#include "engine/ResultSet.h"

#include <algorithm>

size_t ResultSet::Append(const FoundItem& item)
{
    std::lock_guard lock(m_lock);
    m_items.push_back(item);
    // The index is taken under the same lock as the push, so concurrent appends each get their
    // own.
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
    // Throws std::out_of_range past the end. The reference outlives the lock, which relies on a
    // deque keeping elements in place when it grows at the back.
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
    // Only these five fields decide whether two notes name the same source.
    return a.Kind == b.Kind && a.DriveLetter == b.DriveLetter && a.DiskNumber == b.DiskNumber &&
           a.StartSector == b.StartSector && a.ImagePath == b.ImagePath;
}

} // namespace

void ResultSet::NoteUnreadableSource(const DiskSource& source, int error)
{
    const auto same = [&source](const UnreadableSource& noted) { return SameSource(noted.Source, source); };
    std::lock_guard lock(m_lock);
    // The first error noted for a source is kept, and later ones are ignored.
    if (std::none_of(m_unreadable.begin(), m_unreadable.end(), same))
        m_unreadable.push_back({source, error});
}

void ResultSet::NoteUnreadableSectors(const DiskSource& source, uint64_t sectors, bool logged)
{
    std::lock_guard lock(m_lock);
    const auto noted =
        std::find_if(m_withUnreadableSectors.begin(), m_withUnreadableSectors.end(),
                     [&source](const SourceSectorsUnread& n) { return SameSource(n.Source, source); });
    if (noted == m_withUnreadableSectors.end()) {
        m_withUnreadableSectors.push_back({source, sectors, logged});
        return;
    }
    // The largest count is kept rather than a sum, since a re-read meets the same sectors: 3, then
    // 5, then 4 leave 5. Logged stays true once any note set it.
    noted->Sectors = std::max(noted->Sectors, sectors);
    noted->Logged = noted->Logged || logged;
}

std::vector<SourceSectorsUnread> ResultSet::UnreadableSectorCounts() const
{
    std::lock_guard lock(m_lock);
    std::vector<SourceSectorsUnread> sources;
    for (const SourceSectorsUnread& noted : m_withUnreadableSectors)
        if (std::none_of(m_unreadable.begin(), m_unreadable.end(), [&noted](const UnreadableSource& unread) {
                return SameSource(unread.Source, noted.Source);
            }))
            sources.push_back(noted);
    return sources;
}

std::vector<DiskSource> ResultSet::SourcesWithUnreadableSectors() const
{
    std::vector<DiskSource> sources;
    // Takes no lock itself; UnreadableSectorCounts locks and returns a copy.
    for (const SourceSectorsUnread& noted : UnreadableSectorCounts())
        sources.push_back(noted.Source);
    return sources;
}

void ResultSet::NoteFilesNotShown(const DiskSource& source, uint64_t files)
{
    std::lock_guard lock(m_lock);
    const auto noted =
        std::find_if(m_filesNotShown.begin(), m_filesNotShown.end(),
                     [&source](const SourceFilesNotShown& n) { return SameSource(n.Source, source); });
    // Counts add up: 2 files, then 3, leave 5.
    if (noted == m_filesNotShown.end())
        m_filesNotShown.push_back({source, files});
    else
        noted->Files += files;
}

std::vector<SourceFilesNotShown> ResultSet::FilesNotShown() const
{
    std::lock_guard lock(m_lock);
    return m_filesNotShown;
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
    // nullptr for an index past the end, rather than throwing.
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
    // Removes every entry holding this pointer; the set itself lives on while anyone else shares
    // it.
    m_sets.erase(std::remove(m_sets.begin(), m_sets.end(), set), m_sets.end());
}

std::vector<std::shared_ptr<ResultSet>> ResultSetList::All() const
{
    std::lock_guard lock(m_lock);
    return m_sets;
}
