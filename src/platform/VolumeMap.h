#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Drive letters and physical-disk numbers on Linux. Each partition, and each whole disk that holds
// no partition table, is a volume with a letter from C:; whole disks are numbered from 0. Both are
// handed out once in sysfs order and kept for the life of the process, because sources are reopened
// by letter or number later. Unmounted volumes are listed too; loop devices count only while they
// have a backing file.
//
// The environment variable ONDREVO_DRIVE_MAP replaces the machine's devices with image files:
// "C=/images/volume.img;D=/images/other.img;#0=/images/disk.img" maps letters to volume images
// and "#N" to physical-disk images.
namespace ondrevo::platform {

enum DriveType : uint32_t {
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveCdRom = 5,
};

struct VolumeInfo
{
    char Letter = 0;
    std::string DevicePath; // the block device, or the image file of a mapped letter
    uint32_t DriveType = DriveFixed;
    std::string MountPoint; // empty when not mounted
    std::string Label;      // the label udev publishes, empty when none is known
    uint64_t Size = 0;      // bytes as the kernel counts them; 0 for a drive without medium
};

struct PhysicalDriveInfo
{
    int32_t Number = 0;
    std::string DevicePath;
    uint64_t Size = 0;
};

struct VolumeMapRoots
{
    std::filesystem::path Sys = "/sys";
    std::filesystem::path MountInfo = "/proc/self/mountinfo";
    std::filesystem::path Dev = "/dev";
};

class CVolumeMap
{
public:
    // The machine's devices, found below the given roots (tests pass a made-up tree).
    explicit CVolumeMap(VolumeMapRoots roots);
    // A fixed map as ONDREVO_DRIVE_MAP writes it. Entries that are not a letter or "#N" with a
    // path are kept aside as written (see UnparsedEntries); empty ones (";;") are skipped.
    static std::unique_ptr<CVolumeMap> FromDriveMap(const std::string& text);

    // Present volumes in letter order.
    std::vector<VolumeInfo> Volumes();
    // Present whole disks in number order.
    std::vector<PhysicalDriveInfo> PhysicalDrives();
    std::optional<VolumeInfo> FindVolume(char letter);
    std::optional<PhysicalDriveInfo> FindPhysicalDrive(int32_t number);
    // True for a map made from ONDREVO_DRIVE_MAP.
    bool IsDriveMap() const { return m_fixed; }
    // The drive map's entries that name no letter or disk number, or no file, in map order.
    const std::vector<std::string>& UnparsedEntries() const { return m_unparsedEntries; }

private:
    CVolumeMap() = default;
    void Scan(std::vector<VolumeInfo>& volumes, std::vector<PhysicalDriveInfo>& drives);
    char LetterFor(const std::string& deviceName);
    int32_t NumberFor(const std::string& deviceName);

    std::mutex m_lock;
    bool m_fixed = false;
    VolumeMapRoots m_roots;
    std::vector<VolumeInfo> m_fixedVolumes;
    std::vector<PhysicalDriveInfo> m_fixedDrives;
    std::vector<std::string> m_unparsedEntries;
    std::map<std::string, char> m_letters;
    std::map<std::string, int32_t> m_numbers;
    char m_nextLetter = 'C';
    int32_t m_nextNumber = 0;
};

// The process's map: the one ONDREVO_DRIVE_MAP describes while it is set, else the machine's devices.
CVolumeMap& TheVolumeMap();

} // namespace ondrevo::platform
