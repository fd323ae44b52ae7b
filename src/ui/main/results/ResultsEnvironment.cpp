/*
 * Fills a ResultsEnvironment with the program's global counters, per-drive selection, run list,
 * language texts and file-type group count, and with two icon functions. The icon index function
 * looks each name up through a static CUseShGetFileInfo and keeps the index per extension, so many
 * files of one kind cost one lookup.
 */
#include "ui/main/results/ResultsEnvironment.h"

#include <QMenu>
#include <memory>
#include <unordered_map>

#include "engine/SearchEngine.h"
#include "formats/FileTypes.h"
#include "ui/kits/UseShGetFileInfo.h"

// By the text after a name's last dot: a search reports many files of few kinds.
std::function<int32_t(const FoundItem&)>
ResultsEnvironment::IconIndexByExtension(const CUseShGetFileInfo& icons)
{
    // The cache is held by shared_ptr, so every copy of the returned function shares one map, and
    // it lives as long as any copy does.
    auto byExtension = std::make_shared<std::unordered_map<std::wstring, int32_t>>();
    return [&icons, byExtension](const FoundItem& item) {
        const size_t dot = item.Name.find_last_of(L'.');
        // A name holding a slash or backslash is looked up directly and never cached.
        if (item.Name.find_first_of(L"\\/") != std::wstring::npos)
            return static_cast<int32_t>(icons.GetIconIndex(item.Name, true));
        // The key is the text after the last dot ("photo.jpg" gives "jpg"). A name without a dot
        // gets the key "/"; names holding "/" never reach this line, so that key stands only for
        // dotless names.
        const std::wstring key = dot == std::wstring::npos ? std::wstring(L"/") : item.Name.substr(dot + 1);
        const auto found = byExtension->find(key);
        if (found != byExtension->end())
            return found->second;
        const auto index = static_cast<int32_t>(icons.GetIconIndex(item.Name, true));
        byExtension->emplace(key, index);
        return index;
    };
}

ResultsEnvironment ResultsEnvironment::Program()
{
    ResultsEnvironment environment;
    environment.Counters = &theResultCounters;
    environment.PerDrive = &theSelectedFilesPerDrive;
    environment.Runs = &theResultSetList;
    environment.Texts = ResultTreeTexts::Program();
    // Group indexes run from 0 to the last one, so the count is that last index plus one.
    environment.GroupCount = theFileTypes.GetLastGroupIndex() + 1;
    // A function-local static lives until the program ends, which keeps the reference captured by
    // the lambda valid for as long as the results exist.
    static const CUseShGetFileInfo icons;
    environment.IconIndex = IconIndexByExtension(icons);
    environment.FileIcon = [](const FoundItem& item) { return CUseShGetFileInfo::Icon(item.IconIndex); };
    return environment;
}
