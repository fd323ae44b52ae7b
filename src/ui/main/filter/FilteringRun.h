#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/main/filter/FilterOptions.h"

class ResultSet;

// What a filtering run and its progress dialog share: written by the worker (counters) or the
// interface (stop flag), read by the other side without a lock.
struct FilteringProgress
{
    std::atomic<uint32_t> Total{0};     // found items of all runs, files and folders
    std::atomic<uint32_t> Processed{0}; // items tested so far
    std::atomic<uint32_t> Filtered{0};  // files placed in the filter tree so far
    std::atomic<bool> Stop{false};

    // 0-100; 0 while there is nothing to test.
    int Percent() const;
};

// Where the matching files go: the filter page's tree, changed on the interface thread only.
class IFilterPlacement
{
public:
    virtual ~IFilterPlacement() = default;
    // A run's top entry, before its items.
    virtual void BeginRun(ResultSet* run) = 0;
    // Files of the run that passed the filter, in item order; returns how many were placed.
    virtual uint32_t PlaceFiles(ResultSet* run, const std::vector<uint32_t>& indexes) = 0;
    // After the run's last item, unless the run was stopped.
    virtual void EndRun(ResultSet* run) = 0;
};

// The worker's part of a filtering run: it tests every found item of every run against the options
// and hands the matching files to the placement in ordered batches through callInterface, which runs
// a function on the interface thread and waits for it (false: the call was dropped, the run is over
// for the window). Folders are tested (counted) but never placed. Returns true when the stop flag
// ended the run.
bool RunFiltering(const std::vector<std::shared_ptr<ResultSet>>& runs, const FilterOptions& options,
                  FilteringProgress& progress, IFilterPlacement& placement,
                  const std::function<bool(std::function<void()>)>& callInterface);
