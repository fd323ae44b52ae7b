#pragma once

#include <string>
#include <unordered_map>

#include "ui/main/models/FolderPathNames.h"
#include "ui/main/models/ResultTree.h"
#include "ui/main/models/ResultTreeTexts.h"

// Icon pairs of the Folders tree, by image index.
enum FoldersTreeImage : int16_t {
    FoldersImageRun = 0,
    FoldersImageSource = 2,
    FoldersImageFolder = 4,      // known only from a file's folder path (selected 5)
    FoldersImageFoundFolder = 6, // itself a found item (selected 7)
    FoldersImageLostFiles = 8,   // "[Lost Files]" (selected 9)
    FoldersImagePlaceholder = 10,
};

// Builds the Folders tree: one entry per run, below it the sources the run searched, below each
// source the folders of its found items, rebuilt from their folder paths. Files sit in their folder's
// node.
class CFoldersTreeBuilder
{
public:
    CFoldersTreeBuilder(ResultTree& tree, ResultTreeTexts texts);

    void AddResultSet(ResultSet* run);
    // item is the run's item that ref names.
    void AddFile(const FileRef& ref, FoundItem& item);
    // Prunes entries holding no files below them and sorts every level, or adds the placeholder of a
    // run that found nothing.
    void FinishResultSet(ResultSet* run);
    // The newest run's entry goes; the caller has let go of its nodes first.
    void RemoveLastResultSet();
    // Runs, sources and placeholders get the current language's texts again.
    void UpdateTexts();
    // The tree was emptied: no run is current any more.
    void Reset();

    ResultTreeEntry* CurrentRoot() const { return m_root; }

private:
    ResultTreeEntry* SourceEntry(const FoundItem& item);
    ResultTreeEntry* FolderEntry(ResultTreeEntry* source, const FoundItem& item);
    ResultTreeEntry* ChildFolder(ResultTreeEntry* parent, const std::wstring& name, int32_t sourceIndex);
    void PruneAndSort(ResultTreeEntry* root);

    ResultTree& m_tree;
    ResultTreeTexts m_texts;
    ResultTreeEntry* m_root = nullptr;
    // The newest run's source entries by source index, and where its folder paths lead: a folder's
    // entry is found from its parent's and its own name, never from its whole path.
    using FolderWalk = CFolderPathWalk<ResultTreeEntry*>;
    std::unordered_map<int32_t, ResultTreeEntry*> m_sources;
    int32_t m_walkSourceIndex = -1;
    FolderWalk m_walk;
};
