/*
 * Keeps the counts and sizes of found, deleted, filtered and to-undelete files, plus a count of
 * selected files per source key. The key is the text before the first colon of a folder path. The
 * global instances are defined here, while the functions take the counters they change as
 * arguments.
 */
#include "ui/main/models/ResultCounters.h"

#include "disk/FoundItem.h"
#include "foundation/DisplayTexts.h"

ResultCounters theResultCounters;
SelectedFilesPerDrive theSelectedFilesPerDrive;

namespace {

std::wstring_view TextBeforeColon(std::wstring_view path)
{
    // With no colon the whole path is the key; "C:\a" gives "C".
    return path.substr(0, path.find(L':'));
}

} // namespace

std::wstring_view SourceKeyOf(const std::wstring& folderPath)
{
    return TextBeforeColon(folderPath);
}

std::wstring_view SourceKeyOf(const SharedPath& folderPath)
{
    // The key is taken from the outermost piece when that piece holds a colon; only otherwise is
    // the path's whole text read.
    const std::wstring_view outermost = folderPath.OutermostText();
    if (outermost.find(L':') != std::wstring_view::npos)
        return TextBeforeColon(outermost);
    return TextBeforeColon(folderPath.Text());
}

void SetFileChecked(ResultCounters& counters, SelectedFilesPerDrive& perDrive, const FoundItem& item,
                    bool checked)
{
    // This compares against the current flag, so it must run before item.Selected changes, and
    // repeating a value changes nothing.
    if (checked == item.Selected)
        return;
    const std::wstring_view key = SourceKeyOf(item.FolderPath);
    auto entry = perDrive.find(key);
    if (entry == perDrive.end())
        entry = perDrive.emplace(std::wstring(key), 0).first;
    if (checked) {
        ++counters.ToUndeleteCount;
        counters.ToUndeleteSize += item.Size;
        ++entry->second;
    } else {
        --counters.ToUndeleteCount;
        counters.ToUndeleteSize -= item.Size;
        --entry->second;
    }
}

void CountFoundFile(ResultCounters& counters, const FoundItem& item, bool taken)
{
    // Taking a file adds and giving it back subtracts, so a deleted file taken and then given back
    // restores both its counts.
    const int32_t sign = taken ? 1 : -1;
    counters.FoundCount += sign;
    if (!item.Deleted)
        return;
    counters.DeletedCount += sign;
    if (taken)
        counters.DeletedSize += item.Size;
    else
        counters.DeletedSize -= item.Size;
}

void CountFilteredFile(ResultCounters& counters, const FoundItem& item)
{
    ++counters.FilteredCount;
    counters.FilteredSize += item.Size;
}

std::wstring StatusCounterText(const std::wstring& label, int32_t count, uint64_t size)
{
    // A zero count shows no size, as in "Label: 0"; otherwise the text reads "Label: 12 (<size>)".
    if (count == 0)
        return label + L": 0";
    std::wstring sizeText;
    FormatSizeWithUnit(size, sizeText);
    return label + L": " + std::to_wstring(count) + L" (" + sizeText + L")";
}
