#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/main/models/ResultCounters.h"
#include "ui/main/models/ResultTree.h"

// The three result trees a check mark touches; the filter tree holds files in the layout of the
// filter's view.
struct ResultTrees
{
    ResultTree* Folders = nullptr;
    ResultTree* Types = nullptr;
    ResultTree* Filter = nullptr;
    bool FilterByTypes = false;
};

enum class TreeRole { Folders, Types, Filter };

// What one check-mark operation changes, recorded without touching the trees: a worker computes it
// over trees that nothing else changes meanwhile, and the interface thread applies it. Reads go
// through it so that later steps of one operation see the earlier ones.
class CheckChangeSet
{
public:
    struct NodeCounts
    {
        int32_t CheckedFiles = 0;
        int32_t CheckedChildren = 0;
        int32_t PartialChildren = 0;
    };

    uint8_t StateOf(const ResultTreeEntry* entry) const;
    void SetState(ResultTree& tree, ResultTreeEntry* entry, uint8_t state);
    NodeCounts CountsOf(const ResultTreeNode* node) const;
    NodeCounts& Counts(ResultTreeNode* node);
    // The node's state by its counts as changed so far.
    TreeCheckState NodeState(const ResultTreeNode* node) const;

    // A file's new selected flag with its accounting; each file at most once per change set.
    void SelectFile(FoundItem& item, bool checked);

    bool IsEmpty() const { return m_states.empty() && m_counts.empty() && m_files.empty(); }
    size_t FileCount() const { return m_files.size(); }

    // Writes up to count of the files' selected flags; true once every flag is written. Lets a large
    // change be applied over several turns of the event loop.
    bool ApplySelections(size_t count);
    // Writes everything still unwritten: flags, node counts, shown states (the trees tell their
    // views), counters.
    void Apply(ResultCounters& counters, SelectedFilesPerDrive& perDrive);

private:
    struct StateChange
    {
        ResultTree* Tree;
        uint8_t State;
    };
    std::unordered_map<ResultTreeEntry*, StateChange> m_states;
    std::unordered_map<ResultTreeNode*, NodeCounts> m_counts;
    std::vector<std::pair<FoundItem*, bool>> m_files;
    size_t m_filesApplied = 0;
    int64_t m_countDelta = 0;
    int64_t m_sizeDelta = 0;
    std::vector<std::pair<std::wstring, int32_t>> m_driveDeltas;
};
