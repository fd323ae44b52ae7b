#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "disk/DiskSource.h"
#include "disk/FoundItem.h"

// A source a run could not read at all: it would not open, or its first sector failed. Error is the
// system's error number.
struct UnreadableSource
{
    DiskSource Source;
    int Error = 0;
};

// A source in which a run met sectors that could not be read: how many (as one reading of it counted
// them), and whether the log was written meanwhile, so that it names them.
struct SourceSectorsUnread
{
    DiskSource Source;
    uint64_t Sectors = 0;
    bool Logged = false;
};

// A disk whose search was stopped before it had analysed some of the volumes it found: the files
// found in them are not shown.
struct SourceFilesNotShown
{
    DiskSource Source;
    uint64_t Files = 0;
};

// The items one search run found. The scanning thread appends while the interface reads: the list is
// guarded and items never move once stored, so a reference stays valid for the life of the set.
class ResultSet
{
public:
    explicit ResultSet(uint64_t startTime) : StartTime(startTime) {}

    const uint64_t StartTime; // FILETIME of local time when the run began

    // Stores a copy of the item; returns its index in the set.
    size_t Append(const FoundItem& item);
    size_t Count() const;
    FoundItem& At(size_t index);
    const FoundItem& At(size_t index) const;

    // Notes a source the run could not read, once however often the run tried it; a failing disk
    // is then told apart from a blank one at the run's end.
    void NoteUnreadableSource(const DiskSource& source, int error);
    std::vector<UnreadableSource> UnreadableSources() const;

    // Notes a source in which the run met sectors that could not be read (zeros stood in for them),
    // once however often the run read it: sectors is what one reading of it met, and a source read
    // again (the same sectors, met again) keeps the largest; logged tells whether the log was
    // written meanwhile.
    void NoteUnreadableSectors(const DiskSource& source, uint64_t sectors, bool logged);
    // Those sources, but for the ones that could not be read at all, in the order first noted.
    std::vector<DiskSource> SourcesWithUnreadableSectors() const;
    std::vector<SourceSectorsUnread> UnreadableSectorCounts() const;

    // Notes files found on a disk, in volumes not analysed before the search was stopped, which the
    // run does not show.
    void NoteFilesNotShown(const DiskSource& source, uint64_t files);
    std::vector<SourceFilesNotShown> FilesNotShown() const;

private:
    mutable std::mutex m_lock;
    std::deque<FoundItem> m_items;
    std::vector<UnreadableSource> m_unreadable;
    std::vector<SourceSectorsUnread> m_withUnreadableSectors;
    std::vector<SourceFilesNotShown> m_filesNotShown;
};

// Every run's result set since the program started, newest last. Sets are shared: a run that was
// abandoned keeps its own set alive until it ends, even after the interface dropped it.
class ResultSetList
{
public:
    void Append(std::shared_ptr<ResultSet> set);
    size_t Count() const;
    std::shared_ptr<ResultSet> At(size_t index) const;
    std::shared_ptr<ResultSet> Newest() const;
    // Drops the set from the list (the owner of an abandoned run may still hold it).
    void Remove(const std::shared_ptr<ResultSet>& set);
    std::vector<std::shared_ptr<ResultSet>> All() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<ResultSet>> m_sets;
};
