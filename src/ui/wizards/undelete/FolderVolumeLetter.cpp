#include "ui/wizards/undelete/FolderVolumeLetter.h"

#include <sys/stat.h>

#include <filesystem>

namespace ondrevo::undelete {

namespace {

bool StatNearestExisting(std::filesystem::path path, struct stat& info)
{
    while (true) {
        if (::stat(path.c_str(), &info) == 0)
            return true;
        if (!path.has_relative_path())
            return false;
        path = path.parent_path();
    }
}

} // namespace

char FolderVolumeLetter(const std::string& folder, const std::vector<platform::VolumeInfo>& volumes)
{
    if (folder.empty() || folder.front() != '/')
        return 0;
    struct stat target
    {
    };
    if (!StatNearestExisting(std::filesystem::path(folder).lexically_normal(), target))
        return 0;
    for (const platform::VolumeInfo& volume : volumes) {
        struct stat device
        {
        };
        if (!volume.DevicePath.empty() && ::stat(volume.DevicePath.c_str(), &device) == 0 &&
            S_ISBLK(device.st_mode) && device.st_rdev == target.st_dev)
            return volume.Letter;
        struct stat mounted
        {
        };
        if (!volume.MountPoint.empty() && ::stat(volume.MountPoint.c_str(), &mounted) == 0 &&
            mounted.st_dev == target.st_dev)
            return volume.Letter;
    }
    return 0;
}

} // namespace ondrevo::undelete
