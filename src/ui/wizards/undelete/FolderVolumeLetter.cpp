#include "ui/wizards/undelete/FolderVolumeLetter.h"

#include <sys/stat.h>

#include <filesystem>

namespace ondrevo::undelete {

char FolderVolumeLetter(const std::string& folder, const FolderToVolumePath& mapFolder)
{
    if (folder.empty() || folder.front() != '/' || !mapFolder)
        return 0;
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    struct stat info
    {
    };
    while (::stat(path.c_str(), &info) != 0) {
        if (!path.has_relative_path())
            return 0;
        path = path.parent_path();
    }
    const std::optional<std::wstring> mapped = mapFolder(path.string());
    if (!mapped || mapped->size() < 2 || (*mapped)[1] != L':')
        return 0;
    return static_cast<char>((*mapped)[0]);
}

} // namespace ondrevo::undelete
