#pragma once

#include <cstdint>
#include <string>

#include "disk/FoundItem.h"
#include "ui/main/models/ResultListCells.h"
#include "ui/main/models/ResultTreeNode.h"

// A found item's time as seconds since 1970, taken as local time; every time before 1900 or that
// cannot be converted gives the one earliest key, so keys order strictly.
int64_t SortableTime(uint64_t value, FileSystemKind format);
constexpr int64_t kEarliestSortableTime = INT64_MIN;

// Orders the node's files by a list column (ascending or descending) and records the order in the
// node; an unknown column leaves them as they are. Each file's key is computed once. unknownType is
// the text a file without a chosen type sorts by.
void SortNodeFiles(ResultTreeNode& node, int32_t sortColumn, bool descending,
                   const std::wstring& unknownType);
