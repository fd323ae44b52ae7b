#pragma once

#include <string>

#include "disk/FoundItem.h"
#include "platform/TextEncoding.h"

namespace ondrevo::test {

// The item's folder below its source, "\dir\sub\": its folder path after the source name (which the
// first colon ends; a stream's name may hold another).
inline std::wstring FolderBelowSource(const FoundItem& item)
{
    const std::wstring& path = item.FolderPath;
    return path.substr(path.find(L':') + 1);
}

// The item's path below its source, "\dir\sub\name".
inline std::wstring PathBelowSource(const FoundItem& item)
{
    return FolderBelowSource(item) + item.Name;
}

// The item's path as a fixture manifest writes it: UTF-8, "/dir/sub/name".
inline std::string ManifestPathOf(const FoundItem& item)
{
    std::string path = ondrevo::WideToUtf8(PathBelowSource(item));
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace ondrevo::test
