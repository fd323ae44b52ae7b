/*
 * Records one check-mark operation as overlays and writes them to the trees later. Entry states
 * and node counts are kept in maps; reads fall back to the tree's own values until an overlay
 * exists, and Counts creates one on first write. Selected flags are queued with their count, size
 * and per-source deltas; ApplySelections writes them in slices, and Apply writes the rest, the
 * counts and the shown states, adds the deltas to the counters and empties the set for reuse.
 */
#include "ui/main/models/CheckChangeSet.h"

#include <algorithm>

#include "disk/FoundItem.h"

uint8_t CheckChangeSet::StateOf(const ResultTreeEntry* entry) const
{
    // The const_cast only matches the map's key type; nothing is changed through it.
    const auto found = m_states.find(const_cast<ResultTreeEntry*>(entry));
    return found == m_states.end() ? entry->State : found->second.State;
}

void CheckChangeSet::SetState(ResultTree& tree, ResultTreeEntry* entry, uint8_t state)
{
    m_states[entry] = {&tree, state};
}

CheckChangeSet::NodeCounts CheckChangeSet::CountsOf(const ResultTreeNode* node) const
{
    const auto found = m_counts.find(const_cast<ResultTreeNode*>(node));
    if (found != m_counts.end())
        return found->second;
    return {node->CheckedFiles, node->CheckedChildren, node->PartialChildren};
}

CheckChangeSet::NodeCounts& CheckChangeSet::Counts(ResultTreeNode* node)
{
    const auto found = m_counts.find(node);
    if (found != m_counts.end())
        return found->second;
    // The overlay starts from the node's current counts, so incrementing CheckedFiles from 3 gives
    // 4.
    return m_counts.emplace(node, NodeCounts{node->CheckedFiles, node->CheckedChildren, node->PartialChildren})
        .first->second;
}

TreeCheckState CheckChangeSet::NodeState(const ResultTreeNode* node) const
{
    const NodeCounts counts = CountsOf(node);
    return NodeCheckState(static_cast<int32_t>(node->Files.size()), counts.CheckedFiles, node->ChildCount,
                          counts.CheckedChildren, counts.PartialChildren);
}

void CheckChangeSet::SelectFile(FoundItem& item, bool checked)
{
    // A file already in that state adds nothing, so the counters cannot drift.
    if (item.Selected == checked)
        return;
    m_files.emplace_back(&item, checked);
    const int32_t step = checked ? 1 : -1;
    m_countDelta += step;
    // Unchecking a 1000-byte file adds -1000 to the size delta.
    m_sizeDelta += checked ? static_cast<int64_t>(item.Size) : -static_cast<int64_t>(item.Size);
    // Files come folder by folder, so the source name mostly repeats.
    const std::wstring_view key = SourceKeyOf(item.FolderPath);
    // A new delta starts only when the source differs from the last one, so a source may appear
    // more than once; Apply adds each.
    if (m_driveDeltas.empty() || m_driveDeltas.back().first != key)
        m_driveDeltas.emplace_back(std::wstring(key), 0);
    m_driveDeltas.back().second += step;
}

bool CheckChangeSet::ApplySelections(size_t count)
{
    // Clamped: with 10 files, 4 already written and count 100, end is 10.
    const size_t end = std::min(m_files.size(), m_filesApplied + count);
    for (; m_filesApplied < end; ++m_filesApplied)
        m_files[m_filesApplied].first->Selected = m_files[m_filesApplied].second;
    return m_filesApplied == m_files.size();
}

void CheckChangeSet::Apply(ResultCounters& counters, SelectedFilesPerDrive& perDrive)
{
    ApplySelections(m_files.size());
    for (const auto& [node, counts] : m_counts) {
        node->CheckedFiles = counts.CheckedFiles;
        node->CheckedChildren = counts.CheckedChildren;
        node->PartialChildren = counts.PartialChildren;
    }
    for (const auto& [entry, change] : m_states)
        change.Tree->ShowState(entry, change.State);
    counters.ToUndeleteCount += static_cast<int32_t>(m_countDelta);
    // A negative delta converted to unsigned wraps, so adding it subtracts from the size.
    counters.ToUndeleteSize += static_cast<uint64_t>(m_sizeDelta);
    for (const auto& [key, delta] : m_driveDeltas) {
        auto entry = perDrive.find(key);
        // A source not yet in the per-drive map starts at 0.
        if (entry == perDrive.end())
            entry = perDrive.emplace(key, 0).first;
        entry->second += delta;
    }
    // Every record is emptied, so the set can hold the next operation.
    m_files.clear();
    m_filesApplied = 0;
    m_counts.clear();
    m_states.clear();
    m_driveDeltas.clear();
    m_countDelta = 0;
    m_sizeDelta = 0;
}
