#pragma once

#include <cstdint>
#include <string>

#include "disk/FoundItem.h"
#include "ui/main/models/ResultTreeNode.h"

// Sort columns of the result list: the node's SortColumn.
enum ResultSortColumn : int32_t {
    SortByName = 0,
    SortBySize = 1,
    SortByStatus = 2,
    SortByType = 3,
    SortByFolder = 4,
    SortByModified = 5,
    SortByCreated = 6,
};

// The sort column of a list column in a layout (0 folders, 1 file types); 0 for an unknown column.
int32_t ColumnToSortColumn(int32_t view, int32_t column);

// A found item's time as seconds since 1970, taken as local time; every time before 1900 or that
// cannot be converted gives the one earliest key, so keys order strictly.
int64_t SortableTime(uint64_t value, FileSystemKind format);
constexpr int64_t kEarliestSortableTime = INT64_MIN;

// Orders the node's files by a sort column (ascending or descending) and records the order in the
// node; an unknown column leaves them as they are. Each file's key is computed once. unknownType is
// the text a file without a chosen type sorts by.
void SortNodeFiles(ResultTreeNode& node, int32_t sortColumn, bool descending, const std::wstring& unknownType);
