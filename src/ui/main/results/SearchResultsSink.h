#pragma once

#include <cstdint>
#include <memory>

class ResultSet;

// What the search wizard tells the main window about a run. Every call arrives on the interface
// thread (a worker reaches it through uiCall); the main window alone changes its trees and list.
class ISearchResultsSink
{
public:
    virtual ~ISearchResultsSink() = default;

    // A run begins: its result set becomes the current run.
    virtual void OnSearchBegin(const std::shared_ptr<ResultSet>& run) = 0;
    // Items [0, count) of the current run have been found; the sink takes in those it has not yet.
    virtual void OnFilesFound(const std::shared_ptr<ResultSet>& run, int64_t count) = 0;
    // The newest run has ended: the sink finishes its trees and then reports results ready.
    virtual void OnSearchEnd(const std::shared_ptr<ResultSet>& run) = 0;
    // The current run is dropped (Back on the search page): earlier runs stay as they were.
    virtual void OnSearchCancelled() = 0;
    // False from OnSearchEnd until the trees of that run are finished.
    virtual bool IsResultsReady() const = 0;
    virtual void SetResultsReady(bool ready) = 0;
};
