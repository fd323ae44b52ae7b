/*
 * Finds the volume letter of an absolute folder, even one not created yet, by walking up to its
 * nearest existing ancestor and asking the caller's mapper how a volume names that ancestor.
 */
#include "ui/wizards/undelete/FolderVolumeLetter.h"

#include <sys/stat.h>

#include <filesystem>

namespace ondrevo::undelete {

std::optional<std::string> NearestExistingFolder(const std::string& folder)
{
    if (folder.empty() || folder.front() != '/')
        return std::nullopt;
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    // A trailing slash normalizes to an empty file name, so "/a/b/" becomes "/a/b". The root "/"
    // has no relative path and stays as it is.
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    struct stat info
    {
    };
    while (::stat(path.c_str(), &info) != 0) {
        // Once even the root cannot be stat'ed, there is no ancestor left to try.
        if (!path.has_relative_path())
            return std::nullopt;
        path = path.parent_path();
    }
    return path.string();
}

char FolderVolumeLetter(const std::string& folder, const FolderToVolumePath& mapFolder)
{
    const std::optional<std::string> existing = NearestExistingFolder(folder);
    if (!existing || !mapFolder)
        return 0;
    const std::optional<std::wstring> mapped = mapFolder(*existing);
    // The mapped path must be at least "X:". The first character is taken as the letter, narrowed
    // to char.
    if (!mapped || mapped->size() < 2 || (*mapped)[1] != L':')
        return 0;
    return static_cast<char>((*mapped)[0]);
}

} // namespace ondrevo::undelete
