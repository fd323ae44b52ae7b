#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Folders the user picks are Linux paths; the engine reads folders in their volume's own namespace
// ("C:\Users\docs") with its own file-system code. These map a folder to that form: the mounted
// file system that holds it, the lettered volume behind that mount, and the rest of the path below
// the mount (through the mount's root, so bind mounts map to the folder they show).

// One line of /proc/self/mountinfo.
struct MountEntry
{
    dev_t Device = 0;
    std::string Root;       // the folder of the file system the mount shows
    std::string MountPoint; // where it is mounted
};

std::vector<MountEntry> ParseMountInfo(const std::string& text);

// A volume with a drive letter and the device numbers its file system can be mounted from.
struct LetteredVolume
{
    char Letter = 0;
    std::vector<dev_t> Devices;
};

// "X:\rest\of\path" for a folder (absolute, no "." or ".." parts, links resolved) on folderDevice;
// nullopt when no lettered volume holds it.
std::optional<std::wstring> MapFolderToVolumePath(const std::string& folder, dev_t folderDevice,
                                                  const std::vector<MountEntry>& mounts,
                                                  const std::vector<LetteredVolume>& volumes);

// Where the file system holding a folder (as above) on folderDevice is mounted; nullopt when no
// mount shows it.
std::optional<std::string> MountPointOf(const std::string& folder, dev_t folderDevice,
                                        const std::vector<MountEntry>& mounts);

// The lettered volumes of the process's drive map: a block device by its device number, an image
// file by the loop devices that currently have it as backing file.
std::vector<LetteredVolume> CurrentLetteredVolumes();

// The folder as the engine names it, from the running system's mounts and drive letters; nullopt
// when the folder does not exist or lies on no lettered volume.
std::optional<std::wstring> MapFolderToVolume(const std::string& folder);

// The mount point of the file system that holds the folder, from the running system's mounts;
// nullopt when the folder does not exist.
std::optional<std::string> FolderMountPoint(const std::string& folder);
