#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "ui/main/models/FileRef.h"
#include "ui/main/models/FolderPathNames.h"
#include "ui/main/models/ResultCounters.h"
#include "ui/main/models/ResultTree.h"
#include "ui/main/models/ResultTreeTexts.h"

// Builds the Filter tree from the files that passed the results filter, in the layout of the Folders
// tree (runs, sources and folders, only on the way to a matching file) or of the File Types tree
// (runs and groups "<group> (<count>)"). Every placed file counts in the filtered counters and every
// entry's check mark agrees with the selected files below it at all times.
class CFilterTreeBuilder
{
public:
    CFilterTreeBuilder(ResultTree& tree, ResultTreeTexts texts, int32_t groupCount, ResultCounters& counters);

    // 0 the folders layout, 1 the file-types layout; taken when the tree is empty.
    void SetView(int32_t view) { m_view = view; }
    int32_t View() const { return m_view; }

    void BeginRun(ResultSet* run);
    // Places a file (never a folder); false when it was not placed.
    bool PlaceFile(const FileRef& ref);
    // The group labels of the files placed since the last call get their counts (once per batch of
    // files, not once per file).
    void UpdateGroupLabels();
    // The run's entries are sorted (folders layout) or its groups' files ordered by name (types
    // layout); a run without a matching file gets the placeholder.
    void EndRun(ResultSet* run);

    // No found file keeps pointing at an entry of this tree.
    void ClearFileHandles();
    // Every entry goes (after the handles) and the filtered counters become 0.
    void Clear();
    // Runs, groups, sources and placeholders in the current language.
    void UpdateTexts();

private:
    ResultTreeEntry* AppendNode(ResultTreeEntry* parent, std::wstring text, int16_t image,
                                std::unique_ptr<ResultTreeNode> node);
    ResultTreeEntry* SourceEntry(const FoundItem& item);
    ResultTreeEntry* FolderEntry(ResultTreeEntry* source, const FoundItem& item);
    ResultTreeEntry* ChildFolder(ResultTreeEntry* parent, const std::wstring& name);
    ResultTreeEntry* GroupEntry(const FoundItem& item);
    std::wstring GroupLabel(const ResultTreeNode& node) const;
    // Shows the state each node's counts give, from entry up to its run, keeping the parents' counts.
    void RefreshStates(ResultTreeEntry* entry);
    void SortBelow(ResultTreeEntry* root);

    ResultTree& m_tree;
    ResultTreeTexts m_texts;
    int32_t m_groupCount;
    ResultCounters& m_counters;
    int32_t m_view = 1;
    ResultTreeEntry* m_root = nullptr;
    std::vector<ResultTreeEntry*> m_groups; // the current run's group entries, by group
    std::vector<ResultTreeEntry*> m_staleLabels;
    // The current run's source entries by source index, and where its folder paths lead: a folder's
    // entry is found from its parent's and its own name, never from its whole path.
    using FolderWalk = CFolderPathWalk<ResultTreeEntry*>;
    std::unordered_map<int32_t, ResultTreeEntry*> m_sources;
    int32_t m_walkSourceIndex = -1;
    FolderWalk m_walk;
};
