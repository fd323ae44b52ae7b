#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class SharedPath;
struct FoundItem;

// The program-wide counts of the status bar: what the searches found, what is selected for undelete
// and what passed the results filter. Changed only on the interface thread; the undelete wizard reads
// ToUndeleteCount and ToUndeleteSize (and hands them to its worker as values).
struct ResultCounters
{
    uint64_t FilteredSize = 0;
    int32_t FilteredCount = 0;
    int32_t ToUndeleteCount = 0;
    uint64_t ToUndeleteSize = 0;
    // The deleted files of every run (folders and live files not counted).
    uint64_t DeletedSize = 0;
    int32_t DeletedCount = 0;
    // Every file of every run, live ones included (a whole-disk search lists the live files of the
    // volumes it finds): whether there are files to undelete at all.
    int32_t FoundCount = 0;
};

// Selected files by the source name their folder path begins with ("C" for drive C:). Entries are
// made at first use and stay, also at 0.
using SelectedFilesPerDrive = std::map<std::wstring, int32_t, std::less<>>;

// The source name of a folder path: the text before its first colon.
std::wstring_view SourceKeyOf(const std::wstring& folderPath);
// The same from the outermost piece of a shared path, so a deep path is not made into one text.
std::wstring_view SourceKeyOf(const SharedPath& folderPath);

// Accounts for one file becoming selected or not; the caller sets the item's Selected flag afterwards.
// Nothing changes when the flag already has the wanted value.
void SetFileChecked(ResultCounters& counters, SelectedFilesPerDrive& perDrive, const FoundItem& item,
                    bool checked);

// A found file taken into the results (taken) or dropped with its run: counted as found, and as
// deleted when it is.
void CountFoundFile(ResultCounters& counters, const FoundItem& item, bool taken);

// One more file that passed the results filter.
void CountFilteredFile(ResultCounters& counters, const FoundItem& item);

// The status bar's text for one count: "<label>: 0", or "<label>: <count> (<size with unit>)".
std::wstring StatusCounterText(const std::wstring& label, int32_t count, uint64_t size);

extern ResultCounters theResultCounters;
extern SelectedFilesPerDrive theSelectedFilesPerDrive;
