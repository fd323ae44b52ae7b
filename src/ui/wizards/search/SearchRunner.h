#pragma once

#include "engine/SearchEngine.h"

#include <memory>

// What the search page runs a search with: the program's one engine, or a stand-in in tests.
// Run is called on the scanning thread; everything else on either thread.
class ISearchRunner
{
public:
    virtual ~ISearchRunner() = default;

    // The record the run writes and the page shows; its cancel flag is the run's stop flag.
    virtual SearchProgress& Progress() = 0;
    virtual void Run(SearchProgressCallback progress, AddItemCallback addItem) = 0;
    // The set the run is filling, once it announced one.
    virtual std::shared_ptr<ResultSet> CurrentResultSet() = 0;
    // Takes a found item into the run's set (a nameless file gets its "file%06d" name); its index.
    virtual size_t StoreItem(ResultSet& set, const FoundItem& item) = 0;
};

// The program's engine (theSearchEngine).
ISearchRunner& ProgramSearchRunner();
