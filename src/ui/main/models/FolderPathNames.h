#pragma once

#include <string>
#include <string_view>

// Calls name(folder) for each folder a found item's folder path names, outermost first: only what
// follows the first colon (the source's name ends there) and the backslash behind it names folders.
template <typename NameFunction>
void ForEachFolderName(std::wstring_view folderPath, NameFunction&& name)
{
    const size_t colon = folderPath.find(L':');
    std::wstring_view rest = colon == std::wstring_view::npos ? std::wstring_view() : folderPath.substr(colon + 1);
    if (!rest.empty() && rest.front() == L'\\')
        rest.remove_prefix(1);
    std::wstring folder;
    while (!rest.empty()) {
        const size_t end = rest.find(L'\\');
        folder.assign(rest.substr(0, end));
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        name(folder);
    }
}
