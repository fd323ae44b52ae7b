/*
 * Lists volumes with drive letters and physical drives, either scanned from mountinfo, /dev and
 * /sys under the given roots or parsed once from an ONDREVO_DRIVE_MAP text. Scan walks /sys/block
 * in natural order. Each partition, or a disk without partitions, becomes a VolumeInfo with its
 * mount point, label and size, and each disk that is not a CD drive or device-mapper target
 * becomes a PhysicalDriveInfo. LetterFor and NumberFor remember their choices per device name
 * across scans.
 */
#include "platform/VolumeMap.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ondrevo::platform {
namespace fs = std::filesystem;

namespace {

std::string ReadFirstLine(const fs::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

uint64_t ReadNumber(const fs::path& path)
{
    const std::string text = ReadFirstLine(path);
    // An empty or missing file reads as 0, and so does text that does not start with a number.
    return text.empty() ? 0 : std::strtoull(text.c_str(), nullptr, 10);
}

// Device names in the order people expect: sda before sdb, nvme0n1p2 before nvme0n1p10.
bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            // Leading zeros are stripped so that digit runs compare by value: a longer run is
            // larger, and runs of equal length compare as text. For nvme0n1p2 and nvme0n1p10
            // everything matches up to p, then 2 has fewer digits than 10, so it sorts first.
            const std::string ta = na.substr(std::min(na.find_first_not_of('0'), na.size()));
            const std::string tb = nb.substr(std::min(nb.find_first_not_of('0'), nb.size()));
            if (ta.size() != tb.size())
                return ta.size() < tb.size();
            if (ta != tb)
                return ta < tb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // When one name runs out, the one with fewer characters left is smaller, so sda sorts before
    // sda1.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> SortedEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // An unreadable folder gives an empty or partial list rather than an error.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

// mountinfo and udev write blanks and other bytes as escapes: "\040" and "\x20".
std::string Unescape(const std::string& text)
{
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only four-character escapes are decoded: \x with two hex digits, or a backslash with
        // three octal digits, so \040 becomes a blank. Any other backslash is copied.
        if (text[i] == '\\' && i + 3 < text.size()) {
            if (text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
                std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
                out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
                i += 3;
                continue;
            }
            if (isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
                out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// "major:minor" -> mount point, first mount of each device.
std::map<std::string, std::string> ReadMounts(const fs::path& mountInfo)
{
    std::map<std::string, std::string> mounts;
    std::ifstream in(mountInfo);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // The third field of a mountinfo line is major:minor and the fifth is the mount point;
        // emplace keeps the first mount when a device appears again.
        if (fields >> id >> parent >> device >> root >> mountPoint)
            mounts.emplace(device, Unescape(mountPoint));
    }
    return mounts;
}

// Device name -> label, from udev's by-label links.
std::map<std::string, std::string> ReadLabels(const fs::path& dev)
{
    std::map<std::string, std::string> labels;
    std::error_code error;
    for (fs::directory_iterator it(dev / "disk" / "by-label", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        // The link target's file name, such as sda1, becomes the key, and the link's own unescaped
        // name becomes the label.
        if (!linkError)
            labels.emplace(target.filename().string(), Unescape(it->path().filename().string()));
    }
    return labels;
}

bool IsSkippedDisk(const fs::path& disk, const std::string& name)
{
    if (name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0)
        return true;
    // A loop device is a disk only while a file backs it.
    if (name.rfind("loop", 0) == 0)
        return ReadFirstLine(disk / "loop" / "backing_file").empty();
    return false;
}

bool IsCdRom(const std::string& name)
{
    return name.rfind("sr", 0) == 0;
}

uint64_t MountedSize(const std::string& mountPoint)
{
    struct statvfs info
    {
    };
    if (mountPoint.empty() || ::statvfs(mountPoint.c_str(), &info) != 0)
        return 0;
    // The size of the mounted file system is total blocks times fragment size. It is 0 when
    // nothing is mounted, so the caller falls back to the device size.
    return static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
}

} // namespace

CVolumeMap::CVolumeMap(VolumeMapRoots roots) : m_roots(std::move(roots)) {}

std::unique_ptr<CVolumeMap> CVolumeMap::FromDriveMap(const std::string& text)
{
    std::unique_ptr<CVolumeMap> owned(new CVolumeMap());
    CVolumeMap& map = *owned;
    // A fixed map never scans the machine: Scan returns the parsed lists as they are.
    map.m_fixed = true;
    std::istringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        if (entry.empty())
            continue;
        const size_t equals = entry.find('=');
        // Entries are separated by ';' and read key=path. An entry without '=', with an empty key
        // or with an empty path goes to m_unparsedEntries.
        if (equals == std::string::npos || equals == 0 || equals + 1 == entry.size()) {
            map.m_unparsedEntries.push_back(entry);
            continue;
        }
        const std::string key = entry.substr(0, equals);
        const std::string path = entry.substr(equals + 1);
        std::error_code error;
        // A path whose size cannot be read still gets an entry, with size 0.
        const uint64_t size = fs::file_size(path, error);
        if (key[0] == '#') {
            char* end = nullptr;
            const long number = std::strtol(key.c_str() + 1, &end, 10);
            // A key #N names physical drive N, so #3=/dev/sdb gives drive 3. The digit check
            // refuses #, #-1 and "# 3", and end refuses trailing text such as #3a.
            if (!std::isdigit(static_cast<unsigned char>(key[1])) || *end != 0 || number > INT32_MAX) {
                map.m_unparsedEntries.push_back(entry);
                continue;
            }
            map.m_fixedDrives.push_back({static_cast<int32_t>(number), path, error ? 0 : size});
        } else if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) {
            VolumeInfo volume;
            volume.Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
            volume.DevicePath = path;
            volume.Size = error ? 0 : size;
            map.m_fixedVolumes.push_back(volume);
        } else {
            map.m_unparsedEntries.push_back(entry);
        }
    }
    std::sort(map.m_fixedVolumes.begin(), map.m_fixedVolumes.end(),
              [](const VolumeInfo& a, const VolumeInfo& b) { return a.Letter < b.Letter; });
    std::sort(map.m_fixedDrives.begin(), map.m_fixedDrives.end(),
              [](const PhysicalDriveInfo& a, const PhysicalDriveInfo& b) { return a.Number < b.Number; });
    return owned;
}

char CVolumeMap::LetterFor(const std::string& deviceName)
{
    const auto found = m_letters.find(deviceName);
    if (found != m_letters.end())
        return found->second;
    // Letters go out in order of first request. Once m_nextLetter passes Z, new devices get 0, and
    // addVolume leaves them out.
    if (m_nextLetter > 'Z')
        return 0;
    m_letters.emplace(deviceName, m_nextLetter);
    return m_nextLetter++;
}

int32_t CVolumeMap::NumberFor(const std::string& deviceName)
{
    const auto found = m_numbers.find(deviceName);
    if (found != m_numbers.end())
        return found->second;
    m_numbers.emplace(deviceName, m_nextNumber);
    // A device name keeps its number for the map's lifetime, and each new name takes the next
    // number, so numbers are not reused.
    return m_nextNumber++;
}

void CVolumeMap::Scan(std::vector<VolumeInfo>& volumes, std::vector<PhysicalDriveInfo>& drives)
{
    if (m_fixed) {
        volumes = m_fixedVolumes;
        drives = m_fixedDrives;
        return;
    }
    const auto mounts = ReadMounts(m_roots.MountInfo);
    const auto labels = ReadLabels(m_roots.Dev);
    const fs::path block = m_roots.Sys / "block";
    auto addVolume = [&](const fs::path& node, const std::string& name, uint32_t type) {
        const char letter = LetterFor(name);
        if (letter == 0)
            return;
        VolumeInfo volume;
        volume.Letter = letter;
        volume.DevicePath = (m_roots.Dev / name).string();
        volume.DriveType = type;
        // The node's dev file holds major:minor, the same key ReadMounts used.
        const auto mount = mounts.find(ReadFirstLine(node / "dev"));
        if (mount != mounts.end())
            volume.MountPoint = mount->second;
        const auto label = labels.find(name);
        if (label != labels.end())
            volume.Label = label->second;
        // An unmounted partition whose size file says 2048 sectors gets 2048 * 512 = 1048576
        // bytes.
        volume.Size = MountedSize(volume.MountPoint);
        if (volume.Size == 0)
            volume.Size = ReadNumber(node / "size") * 512;
        volumes.push_back(volume);
    };
    for (const std::string& name : SortedEntries(block)) {
        const fs::path disk = block / name;
        if (IsSkippedDisk(disk, name))
            continue;
        const bool removable = ReadFirstLine(disk / "removable") == "1";
        // A CD drive is typed CD-ROM even when removable; for other disks the removable flag
        // decides between removable and fixed.
        const uint32_t type = IsCdRom(name) ? DriveCdRom : removable ? DriveRemovable : DriveFixed;
        bool hasPartitions = false;
        for (const std::string& child : SortedEntries(disk)) {
            // A child entry is a partition only if its name starts with the disk's name and it
            // holds a partition file, so sda1 counts under sda but queue does not.
            if (child.rfind(name, 0) != 0 || !fs::exists(disk / child / "partition"))
                continue;
            hasPartitions = true;
            addVolume(disk / child, child, type);
        }
        // A disk with no partitions, such as a CD drive, becomes a volume itself.
        if (!hasPartitions)
            addVolume(disk, name, type);
        // A CD drive or a device-mapper target is no physical disk.
        if (!IsCdRom(name) && !fs::exists(disk / "dm"))
            drives.push_back(
                {NumberFor(name), (m_roots.Dev / name).string(), ReadNumber(disk / "size") * 512});
    }
    // Remembered letters and numbers need not follow scan order, so both lists are sorted before
    // returning.
    std::sort(volumes.begin(), volumes.end(),
              [](const VolumeInfo& a, const VolumeInfo& b) { return a.Letter < b.Letter; });
    std::sort(drives.begin(), drives.end(),
              [](const PhysicalDriveInfo& a, const PhysicalDriveInfo& b) { return a.Number < b.Number; });
}

std::vector<VolumeInfo> CVolumeMap::Volumes()
{
    // Each call runs a full scan under the lock, since LetterFor and NumberFor change the map's
    // shared state.
    std::lock_guard lock(m_lock);
    std::vector<VolumeInfo> volumes;
    std::vector<PhysicalDriveInfo> drives;
    Scan(volumes, drives);
    return volumes;
}

std::vector<PhysicalDriveInfo> CVolumeMap::PhysicalDrives()
{
    std::lock_guard lock(m_lock);
    std::vector<VolumeInfo> volumes;
    std::vector<PhysicalDriveInfo> drives;
    Scan(volumes, drives);
    return drives;
}

std::optional<VolumeInfo> CVolumeMap::FindVolume(char letter)
{
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    // The letter is matched without regard to case, and every lookup scans afresh.
    for (const VolumeInfo& volume : Volumes())
        if (volume.Letter == letter)
            return volume;
    return std::nullopt;
}

std::optional<PhysicalDriveInfo> CVolumeMap::FindPhysicalDrive(int32_t number)
{
    for (const PhysicalDriveInfo& drive : PhysicalDrives())
        if (drive.Number == number)
            return drive;
    return std::nullopt;
}

CVolumeMap& TheVolumeMap()
{
    static std::mutex lock;
    static std::unique_ptr<CVolumeMap> machine;
    // One map per ONDREVO_DRIVE_MAP text seen, kept alive so that references handed out stay valid.
    static std::map<std::string, std::unique_ptr<CVolumeMap>> driveMaps;
    std::lock_guard guard(lock);
    // A set ONDREVO_DRIVE_MAP takes precedence over the machine scan, and each distinct text is
    // parsed only on first sight.
    if (const char* text = std::getenv("ONDREVO_DRIVE_MAP")) {
        auto& map = driveMaps[text];
        if (!map)
            map = CVolumeMap::FromDriveMap(text);
        return *map;
    }
    if (!machine)
        machine = std::make_unique<CVolumeMap>(VolumeMapRoots{});
    return *machine;
}

} // namespace ondrevo::platform
