#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "disk/FoundItem.h"

// Result list layouts: 0 the folders layout (six columns), 1 the file-types layout (seven, Folder at 4).
constexpr int32_t kFoldersView = 0;
constexpr int32_t kFileTypesView = 1;

// The result list's columns, numbered as the file-types layout places them; the folders layout has
// no Folder column, so Modified and Created stand one place earlier there. A node's sort column is
// one of these.
enum ResultListColumn : int32_t {
    ColumnName = 0,
    ColumnSize = 1,
    ColumnStatus = 2,
    ColumnType = 3,
    ColumnFolder = 4,
    ColumnModified = 5,
    ColumnCreated = 6,
};
// Name, Size, Status and Type lead both layouts at the same places.
constexpr int32_t kSharedListColumns = ColumnFolder;

int32_t ListColumnCount(int32_t view);
// The column at a place of a layout; ColumnName for a place outside it.
ResultListColumn ListColumnAt(int32_t view, int32_t section);
// The language id of a column's heading.
const char* ListColumnHeading(int32_t view, int32_t section);

// The texts a list cell shows, in the interface language of the moment.
struct ResultListTexts
{
    std::array<std::wstring, 6> Status; // by RecoveryStatus
    std::wstring UnknownType;

    static ResultListTexts FromLanguage();
};

// The text of the cell at a place of a layout, formatted when asked: only the rows on screen are
// ever formatted.
std::wstring ResultListCellText(const FoundItem& item, int32_t view, int32_t section,
                                const ResultListTexts& texts);
// The Folder cell's text: the whole path, or for a path longer than kFolderCellLength its start and an
// ellipsis. No column is wide enough to show more, and the list lays a cell's whole text out at every
// paint: a path thousands of folders deep would take seconds and hundreds of megabytes each time.
constexpr size_t kFolderCellLength = 4096;
std::wstring FolderCellText(const SharedPath& path);
// A found item's time as the Modified and Created cells show it: empty when all eight bytes are 0.
std::wstring FoundItemTimeText(uint64_t value, FileSystemKind format);
