#pragma once

#include <set>
#include <string>
#include <vector>

#include "ui/main/models/ResultTree.h"
#include "ui/main/models/ResultTreeTexts.h"

enum FileTypesTreeImage : int16_t {
    TypesImageRun = 0,
    TypesImageFirstGroup = 2, // group g: 2g + 2 (selected 2g + 3)
    TypesImagePlaceholder = 12,
};

// Builds the File Types tree: one entry per run, below it one entry per file-type group with found
// files, labelled "<group> (<count>)". Labels are written in batches (FlushPendingLabels), not per file.
class CFileTypesTreeBuilder
{
public:
    CFileTypesTreeBuilder(ResultTree& tree, ResultTreeTexts texts, int32_t groupCount);

    void AddResultSet(ResultSet* run);
    // item is the run's item that ref names.
    void AddFile(const FileRef& ref, FoundItem& item);
    void FlushPendingLabels();
    // Orders each group's files by name (the list then shows them without sorting), or adds the
    // placeholder of a run that found nothing. Without sortFiles the caller orders them
    // (FinishingOrders, ApplyOrder), off the interface thread.
    void FinishResultSet(ResultSet* run, bool sortFiles = true);
    // The newest run's group nodes, whose files FinishResultSet orders.
    std::vector<ResultTreeNode*> CurrentGroupNodes() const;
    void RemoveLastResultSet();
    void UpdateTexts();
    // The tree was emptied: no run is current any more.
    void Reset();

    ResultTreeEntry* CurrentRoot() const { return m_root; }
    bool HasPendingLabels() const { return !m_pendingLabels.empty(); }

private:
    std::wstring GroupLabel(const ResultTreeNode& node) const;

    ResultTree& m_tree;
    ResultTreeTexts m_texts;
    int32_t m_groupCount;
    ResultTreeEntry* m_root = nullptr;
    std::vector<ResultTreeEntry*> m_groupEntries; // the newest run's, by group; null where none yet
    std::set<ResultTreeEntry*> m_pendingLabels; // group entries whose label is to be rewritten
};
