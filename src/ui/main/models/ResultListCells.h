#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "disk/FoundItem.h"

// Result list layouts: 0 the folders layout (six columns), 1 the file-types layout (seven, Folder at 4).
constexpr int32_t kFoldersView = 0;
constexpr int32_t kFileTypesView = 1;
int32_t ListColumnCount(int32_t view);
// The language id of a column's heading.
const char* ListColumnHeading(int32_t view, int32_t column);

// The texts a list cell shows, in the interface language of the moment.
struct ResultListTexts
{
    std::array<std::wstring, 6> Status; // by RecoveryStatus
    std::wstring UnknownType;

    static ResultListTexts FromLanguage();
};

// The text of one cell, formatted when asked: only the rows on screen are ever formatted.
std::wstring ResultListCellText(const FoundItem& item, int32_t view, int32_t column, const ResultListTexts& texts);
// A found item's time as the Modified and Created cells show it: empty when all eight bytes are 0.
std::wstring FoundItemTimeText(uint64_t value, FileSystemKind format);
