#pragma once

#include "engine/SearchEngine.h"

// The engine with its scan machinery open, so tests can drive and inspect the parts of a search.
class TestSearchEngine : public CSearchEngine
{
public:
    using CSearchEngine::CSearchEngine;

    using CSearchEngine::AllocClusterBitmap;
    using CSearchEngine::ClaimCluster;
    using CSearchEngine::ClaimedClusters;
    using CSearchEngine::ClaimedClustersAllocated;
    using CSearchEngine::ClusterBitmapBytes;
    using CSearchEngine::CompleteSearch;
    using CSearchEngine::CompleteSearchLogicalDisk;
    using CSearchEngine::FatFolderSearch;
    using CSearchEngine::FreeBitmaps;
    using CSearchEngine::IsClusterClaimed;
    using CSearchEngine::IsClusterInUse;
    using CSearchEngine::IsFolderClusterVisited;
    using CSearchEngine::MarkFolderClusterVisited;
    using CSearchEngine::NtfsBitmap;
    using CSearchEngine::NtfsBitmapLoaded;
    using CSearchEngine::NtfsFolderSearch;
    using CSearchEngine::ParseBootSector;
    using CSearchEngine::ReadLostFatFolder;
    using CSearchEngine::RebuildFatFolder;
    using CSearchEngine::VisitedFolders;
    using CSearchEngine::VisitedFoldersAllocated;
};
