#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/main/models/FileTypesTreeBuilder.h"
#include "ui/main/models/FoldersTreeBuilder.h"
#include "ui/main/models/ResultCounters.h"

class ResultSetList;

// Takes search runs into the Folders and File Types trees and keeps the found-file counters: a run
// begins, its found items are taken in order (in batches, however many have arrived), it ends (both
// trees finished) or it is dropped (its trees and counts go, earlier runs stay as they were).
class CResultsIntake
{
public:
    CResultsIntake(ResultTree& folders, ResultTree& types, const ResultTreeTexts& texts, int32_t groupCount,
                   ResultCounters& counters, ResultSetList& runs);

    // The system icon of a found item's name; the items get it as they are taken in.
    void SetIconIndexSource(std::function<int32_t(const FoundItem&)> source)
    {
        m_iconIndex = std::move(source);
    }

    void Begin(const std::shared_ptr<ResultSet>& run);
    // Takes the current run's items up to count; returns how many it took.
    size_t TakeFound(const std::shared_ptr<ResultSet>& run, size_t count);
    // Both trees are finished; without sortGroupFiles the caller orders the groups' files.
    void End(const std::shared_ptr<ResultSet>& run, bool sortGroupFiles = true);
    void Cancel();
    // Every run leaves the trees (the window closes); the trees are emptied by their owner first.
    void Clear();

    CFoldersTreeBuilder& Folders() { return m_folders; }
    CFileTypesTreeBuilder& Types() { return m_types; }
    const std::shared_ptr<ResultSet>& CurrentRun() const { return m_current; }
    size_t TakenCount() const { return m_taken; }
    // The runs whose items are in the trees, oldest first.
    const std::vector<std::shared_ptr<ResultSet>>& Runs() const { return m_runs; }

private:
    CFoldersTreeBuilder m_folders;
    CFileTypesTreeBuilder m_types;
    ResultCounters& m_counters;
    ResultSetList& m_runList;
    std::function<int32_t(const FoundItem&)> m_iconIndex;
    std::vector<std::shared_ptr<ResultSet>> m_runs;
    std::shared_ptr<ResultSet> m_current;
    size_t m_taken = 0;
    bool m_finished = false;
    // What the current run added to the found-file counts.
    ResultCounters m_runCounts;
};
