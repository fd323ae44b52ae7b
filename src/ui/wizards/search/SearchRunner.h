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
    // The run's nameless-file counter, zeroed at the start of every run.
    virtual std::atomic<uint32_t>& NamelessFileCounter() = 0;
};

// The program's engine (theSearchEngine).
ISearchRunner& ProgramSearchRunner();
