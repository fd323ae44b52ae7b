/*
 * Turns a Linux folder into the engine's "X:\path" form, or finds the mount point of the file
 * system that holds it. Both public entry points first resolve the folder with
 * ReadFolderAndMounts, which reads /proc/self/mountinfo into MountEntry records through
 * ParseMountInfo. HoldingMount then picks the deepest mount of the folder's device above it.
 * MapFolderToVolumePath joins that mount's root with the part of the folder below its mount point
 * and puts in front the letter of the first volume from CurrentLetteredVolumes whose devices
 * include the folder's device. CurrentLetteredVolumes matches block devices by device number and
 * image files by the loop devices that read them.
 */
#include "ui/wizards/search/FolderVolumeMap.h"

#include "platform/TextEncoding.h"
#include "platform/VolumeMap.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal escapes.
std::string DecodeMountPath(const std::string& text)
{
    std::string path;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs a backslash and then exactly three octal digits: i + 3 < size checks
        // that they fit, and the first non-octal character from i + 1 on must lie at i + 4 or
        // later (npos also passes). For example, "a\040b" becomes "a b", while "\04x" is kept as
        // written.
        const bool octalEscape =
            text[i] == '\\' && i + 3 < text.size() && text.find_first_not_of("01234567", i + 1) >= i + 4;
        if (octalEscape) {
            path += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            // Together with the loop's ++i this moves past the three digits.
            i += 3;
        } else {
            path += text[i];
        }
    }
    return path;
}

// The part of path below base, with its leading '/'; nullopt when base does not hold path.
std::optional<std::string> PathBelow(const std::string& path, const std::string& base)
{
    // Every absolute path lies below the root mount and is its own rest.
    if (base == "/") {
        return path;
    }
    if (path.compare(0, base.size(), base) != 0) {
        return std::nullopt;
    }
    // The folder is the mount point itself, so its rest is "/".
    if (path.size() == base.size()) {
        return std::string("/");
    }
    // A prefix match must end at a separator, so "/mnt/data2" is not below "/mnt/data".
    if (path[base.size()] != '/') {
        return std::nullopt;
    }
    return path.substr(base.size());
}

std::string ReadSmallFile(const std::filesystem::path& file)
{
    // Only the first line is read. A file that cannot be opened gives an empty string.
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
}

// The mount that shows the folder: the deepest one of its file system above it.
const MountEntry* HoldingMount(const std::string& folder, dev_t folderDevice,
                               const std::vector<MountEntry>& mounts)
{
    const MountEntry* holder = nullptr;
    for (const MountEntry& mount : mounts) {
        // Among nested mounts the longest mount point wins, so for "/home/user/docs" a mount at
        // "/home" beats one at "/". Because of >=, a later entry of equal length replaces an
        // earlier one, so of several mounts on the same point the last one listed is taken.
        if (mount.Device == folderDevice && PathBelow(folder, mount.MountPoint) &&
            (!holder || mount.MountPoint.size() >= holder->MountPoint.size())) {
            holder = &mount;
        }
    }
    return holder;
}

// The folder with links resolved and its device, with the running system's mounts; false when the
// folder does not exist.
bool ReadFolderAndMounts(const std::string& folder, std::string& canonical, dev_t& device,
                         std::vector<MountEntry>& mounts)
{
    std::error_code error;
    // The error-code overload does not throw. It fails for a missing path and otherwise resolves
    // links and "." and ".." parts, as MapFolderToVolumePath expects.
    canonical = std::filesystem::canonical(folder, error).string();
    struct stat info
    {
    };
    // The resolved path must be a directory, so a path to a file fails here too.
    if (error || ::stat(canonical.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    device = info.st_dev;
    std::ifstream mountInfo("/proc/self/mountinfo");
    std::stringstream text;
    text << mountInfo.rdbuf();
    mounts = ParseMountInfo(text.str());
    return true;
}

} // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text)
{
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // Only the first five blank-separated fields are used: mount id, parent id, major:minor,
        // root and mount point. A line with fewer fields is skipped.
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) {
            continue;
        }
        unsigned major = 0, minor = 0;
        // A device field that is not in "major:minor" form drops the line.
        if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) {
            continue;
        }
        mounts.push_back({makedev(major, minor), DecodeMountPath(root), DecodeMountPath(mountPoint)});
    }
    return mounts;
}

std::optional<std::wstring> MapFolderToVolumePath(const std::string& folder, dev_t folderDevice,
                                                  const std::vector<MountEntry>& mounts,
                                                  const std::vector<LetteredVolume>& volumes)
{
    const MountEntry* holder = HoldingMount(folder, folderDevice, mounts);
    if (!holder) {
        return std::nullopt;
    }
    char letter = 0;
    for (const LetteredVolume& volume : volumes) {
        for (dev_t device : volume.Devices) {
            // The letter == 0 test keeps the first volume that lists the device.
            if (device == folderDevice && letter == 0) {
                letter = volume.Letter;
            }
        }
    }
    if (letter == 0) {
        return std::nullopt;
    }
    // The mount's root goes in front, so a bind mount of the volume's "/data" on "/mnt/x" maps
    // "/mnt/x/sub" to "\data\sub". A root of "/" adds nothing.
    std::string inVolume = holder->Root == "/" ? std::string() : holder->Root;
    // The dereference is sound because HoldingMount chose this mount only where PathBelow
    // succeeded.
    inVolume += *PathBelow(folder, holder->MountPoint);
    std::wstring path = std::wstring(1, static_cast<wchar_t>(letter)) + L":";
    std::wstring rest = ondrevo::Utf8ToWide(inVolume);
    for (wchar_t& c : rest) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    // The root of the volume keeps its one separator; other folders end without one.
    while (rest.size() > 1 && rest.back() == L'\\') {
        rest.pop_back();
    }
    // For example, a folder equal to a root mount's mount point has rest "\" and maps to "C:\",
    // while "/mnt/c/Docs" on that mount maps to "C:\Docs".
    return path + (rest.empty() ? L"\\" : rest);
}

std::vector<LetteredVolume> CurrentLetteredVolumes()
{
    namespace fs = std::filesystem;
    std::vector<LetteredVolume> volumes;
    std::error_code error;
    for (const ondrevo::platform::VolumeInfo& info : ondrevo::platform::TheVolumeMap().Volumes()) {
        LetteredVolume volume{info.Letter, {}};
        struct stat device
        {
        };
        // A block device's st_rdev is the device number that files in a file system mounted from
        // it carry as st_dev.
        if (::stat(info.DevicePath.c_str(), &device) == 0 && S_ISBLK(device.st_mode)) {
            volume.Devices.push_back(device.st_rdev);
        } else if (S_ISREG(device.st_mode)) {
            // An image file stands for the loop devices that read it.
            const fs::path image = fs::weakly_canonical(info.DevicePath, error);
            // Each /sys/block entry of a loop device names the image it reads in
            // loop/backing_file. Other entries have no such file and give an empty line, so they
            // never match.
            for (const fs::directory_entry& block : fs::directory_iterator("/sys/block", error)) {
                const std::string backing = ReadSmallFile(block.path() / "loop" / "backing_file");
                unsigned major = 0, minor = 0;
                // The backing path is compared with the image after weakly_canonical, and the
                // device number is read from the entry's dev file in "major:minor" form.
                if (!backing.empty() && fs::path(backing) == image &&
                    std::sscanf(ReadSmallFile(block.path() / "dev").c_str(), "%u:%u", &major, &minor) == 2) {
                    volume.Devices.push_back(makedev(major, minor));
                }
            }
        }
        // A volume that is neither a block device nor an image read by a loop device keeps an
        // empty device list, so no folder ever maps to it.
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::optional<std::string> MountPointOf(const std::string& folder, dev_t folderDevice,
                                        const std::vector<MountEntry>& mounts)
{
    const MountEntry* holder = HoldingMount(folder, folderDevice, mounts);
    return holder ? std::optional<std::string>(holder->MountPoint) : std::nullopt;
}

std::optional<std::wstring> MapFolderToVolume(const std::string& folder)
{
    std::string canonical;
    dev_t device = 0;
    std::vector<MountEntry> mounts;
    if (!ReadFolderAndMounts(folder, canonical, device, mounts)) {
        return std::nullopt;
    }
    // The lettered volumes and the mounts are read again on every call.
    return MapFolderToVolumePath(canonical, device, mounts, CurrentLetteredVolumes());
}

std::optional<std::string> FolderMountPoint(const std::string& folder)
{
    std::string canonical;
    dev_t device = 0;
    std::vector<MountEntry> mounts;
    if (!ReadFolderAndMounts(folder, canonical, device, mounts)) {
        return std::nullopt;
    }
    return MountPointOf(canonical, device, mounts);
}
