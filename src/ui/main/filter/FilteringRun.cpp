/*
 * Tests found items on the worker thread and turns the progress counters into a percentage.
 * RunFiltering walks each run in batches of kBatchItems, gathers the matching files' indexes in
 * one reused vector, and hands each non-empty batch to the placement through callInterface,
 * between the run's BeginRun and EndRun. The stop flag is checked before each run, each batch and
 * each EndRun; a dropped interface call also ends the run as stopped.
 */
#include "ui/main/filter/FilteringRun.h"

#include "engine/ResultSet.h"

namespace {

// Items tested between two calls to the interface: large enough that a million items cost a few
// hundred calls, small enough that Stop and the progress answer at once.
constexpr size_t kBatchItems = 4096;

} // namespace

int FilteringProgress::Percent() const
{
    const uint32_t total = Total.load();
    if (total == 0)
        return 0;
    // Truncated: 1500 processed of 4000 gives 37.
    return static_cast<int>(static_cast<double>(Processed.load()) * 100.0 / total);
}

bool RunFiltering(const std::vector<std::shared_ptr<ResultSet>>& runs, const FilterOptions& options,
                  FilteringProgress& progress, IFilterPlacement& placement,
                  const std::function<bool(std::function<void()>)>& callInterface)
{
    // One matcher serves every run.
    const FilterMatcher matcher(options);
    std::vector<uint32_t> matching;
    for (const std::shared_ptr<ResultSet>& run : runs) {
        if (progress.Stop.load())
            return true;
        ResultSet* set = run.get();
        if (!callInterface([&] { placement.BeginRun(set); }))
            return true;
        const size_t count = set->Count();
        // With 10000 items the batches are [0, 4096), [4096, 8192) and [8192, 10000).
        for (size_t first = 0; first < count; first += kBatchItems) {
            if (progress.Stop.load())
                return true;
            const size_t end = std::min(count, first + kBatchItems);
            matching.clear();
            for (size_t index = first; index < end; ++index) {
                const FoundItem& item = set->At(index);
                if (!item.IsFolder && matcher.Matches(item))
                    matching.push_back(static_cast<uint32_t>(index));
            }
            uint32_t placed = 0;
            // An empty batch never reaches the interface, and placed stays 0.
            if (!matching.empty() && !callInterface([&] { placed = placement.PlaceFiles(set, matching); }))
                return true;
            // Filtered counts the files placed, which may be fewer than matched; Processed counts
            // every item tested, folders included.
            progress.Filtered += placed;
            progress.Processed += static_cast<uint32_t>(end - first);
        }
        if (progress.Stop.load())
            return true;
        if (!callInterface([&] { placement.EndRun(set); }))
            return true;
    }
    // A stop set during the last EndRun still reports the run as stopped.
    return progress.Stop.load();
}
