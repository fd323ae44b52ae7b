#pragma once

#include "engine/SearchEngine.h"

// The engine with its scan machinery open, so tests can drive and inspect the parts of a search.
class TestSearchEngine : public CSearchEngine
{
public:
    using CSearchEngine::CSearchEngine;

    using CSearchEngine::ClaimedClusters;
    using CSearchEngine::CompleteSearch;
    using CSearchEngine::FreeBitmaps;
};
