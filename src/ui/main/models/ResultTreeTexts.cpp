/*
 * Supplies the program's own lookups for the tree builders' texts (language, scanned sources,
 * file-type groups) and the text of a run's top entry.
 */
#include "ui/main/models/ResultTreeTexts.h"

#include "disk/LogicalDriveList.h"
#include "engine/SearchEngine.h"
#include "formats/FileTypes.h"
#include "foundation/DisplayTexts.h"
#include "foundation/LanguageManager.h"

ResultTreeTexts ResultTreeTexts::Program()
{
    ResultTreeTexts texts;
    texts.Text = [](const char* id) { return std::wstring(theLanguageManager.GetText(id)); };
    texts.SourceName = [](int32_t sourceIndex) {
        DiskSource source;
        // An unknown source index gives an empty name instead of failing.
        if (!theScannedSourceList.Get(sourceIndex, source))
            return std::wstring();
        return GetDiskSourceDisplayName(source);
    };
    texts.GroupName = [](int32_t groupIndex) {
        const auto& groups = theFileTypes.Groups();
        // A group index outside the file-type table gives an empty name.
        if (groupIndex < 0 || static_cast<size_t>(groupIndex) >= groups.size())
            return std::wstring();
        return std::wstring(theLanguageManager.GetTextW(groups[static_cast<size_t>(groupIndex)].Name.c_str()));
    };
    return texts;
}

std::wstring RunEntryText(const std::wstring& label, uint64_t startTime)
{
    std::wstring time;
    FormatFileTime(startTime, time, 0);
    // A label such as "Search" becomes "Search [" plus the formatted start time plus "]".
    return label + L" [" + time + L"]";
}
