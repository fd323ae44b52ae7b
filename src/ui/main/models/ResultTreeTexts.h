#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "disk/LogicalDriveList.h"

class ResultSet;

// Texts the tree builders take from the program: the interface language and the scanned sources.
// Tests give their own.
struct ResultTreeTexts
{
    // The text of a language id.
    std::function<std::wstring(const char* id)> Text;
    // The display name of the scanned source with this index.
    std::function<std::wstring(int32_t sourceIndex)> SourceName;
    // A group name of the file-type table in the interface language.
    std::function<std::wstring(int32_t groupIndex)> GroupName;
    // The display name of a disk a run could not read, which no found item names.
    std::function<std::wstring(const DiskSource& source)> DiskName = GetDiskSourceDisplayName;

    // The program's own: theLanguageManager, theScannedSourceList and theFileTypes.
    static ResultTreeTexts Program();
};

// "<label> [<start time with seconds>]", the text of a run's top entry.
std::wstring RunEntryText(const std::wstring& label, uint64_t startTime);
