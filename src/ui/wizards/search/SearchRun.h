#pragma once

#include "engine/ResultSet.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// One run of the search page, shared by the page, its scanning thread and the results page. Its
// fate is decided once, on the interface thread: by the search's own end, by Back or by Close,
// whichever is handled first; requests that arrive for a decided run are dropped.
struct SearchRun
{
    enum class Fate {
        Undecided,
        Ended,     // the search ended by itself
        Cancelled, // Back: the main window dropped the run
        Closed,    // Close or Esc: stopped, what was found is kept
    };

    Fate RunFate = Fate::Undecided;
    // The run's set once the main window was told the run began; null before.
    std::shared_ptr<ResultSet> Set;
    // The run's set was handed to the main window as its newest results.
    bool HandedOver = false;
    int64_t StartMilliseconds = 0;
    // A notice of found items is waiting on the interface thread (one at a time).
    std::atomic<bool> FoundNoticePending{false};
    // The count the last notice gave the main window (interface thread only).
    size_t NoticedCount = 0;

    bool MayBeHandedOver() const
    {
        return Set && !HandedOver && (RunFate == Fate::Ended || RunFate == Fate::Closed);
    }

    // Runs store (the scanning thread's storing of a found item in the run's set) unless the run is
    // sealed; false when it is. A scanning thread the stop protocol left still stores what it finds
    // until the run is handed over or dropped.
    template <typename Store> bool StoreUnlessSealed(Store&& store)
    {
        std::lock_guard<std::mutex> hold(m_storeLock);
        if (m_sealed)
            return false;
        store();
        return true;
    }
    // The run's set takes no more items (the interface thread, as it hands the set over or drops it):
    // an item is either stored before this returns or not at all.
    void Seal()
    {
        std::lock_guard<std::mutex> hold(m_storeLock);
        m_sealed = true;
    }

private:
    std::mutex m_storeLock;
    bool m_sealed = false;
};
