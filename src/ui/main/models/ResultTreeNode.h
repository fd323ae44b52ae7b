#pragma once

#include <cstdint>
#include <vector>

#include "ui/main/models/FileRef.h"

enum class ResultTreeNodeKind : int32_t {
    Root = 1,      // one search run
    Source = 2,    // a disk source below a run
    TypeGroup = 3, // a file-type group below a run
    Folder = 4,    // a folder below a source or another folder
};

// Check-box states of a tree entry.
enum TreeCheckState : uint8_t {
    CheckNone = 0, // placeholders: no check box
    CheckUnchecked = 1,
    CheckChecked = 2,
    CheckPartial = 3,
};

// What a tree entry stands for, with the found files directly inside it and the counts that let its
// check state be known without a walk over its files or children.
struct ResultTreeNode
{
    ResultTreeNodeKind Kind = ResultTreeNodeKind::Folder;
    int32_t SortColumn = -1;     // the list column Files is ordered by; -1 not ordered
    int32_t SortDescending = -1; // -1 not ordered
    ResultSet* Run = nullptr;    // Root and Source nodes
    int32_t SourceIndex = -1;    // Source and Folder nodes
    int32_t GroupIndex = -1;     // TypeGroup nodes
    std::vector<FileRef> Files;
    int32_t CheckedFiles = 0;
    int32_t ChildCount = 0; // child entries with a node (placeholders not counted)
    int32_t CheckedChildren = 0;
    int32_t PartialChildren = 0;
};

// The state a node's counts give.
inline TreeCheckState NodeCheckState(int32_t files, int32_t checkedFiles, int32_t childCount, int32_t checkedChildren,
                                 int32_t partialChildren)
{
    if (checkedFiles == 0 && checkedChildren == 0 && partialChildren == 0)
        return CheckUnchecked;
    if (checkedFiles == files && checkedChildren == childCount)
        return CheckChecked;
    return CheckPartial;
}

inline TreeCheckState NodeCheckState(const ResultTreeNode& node)
{
    return NodeCheckState(static_cast<int32_t>(node.Files.size()), node.CheckedFiles, node.ChildCount,
                          node.CheckedChildren, node.PartialChildren);
}
