/*
 * Rebuilds the folder tree of a FAT volume that the raw search found and reports its files. The
 * volume is opened as a logical disk, each found file is keyed by the cluster it starts in, and
 * every found folder is rebuilt against those keys, the FAT16 root first. Folders left unreached
 * are then attached and the tree is emitted under the source name. Files that no rebuilt folder
 * merged are reported last, under the lost-files folder.
 */
#include <new>
#include <unordered_map>

#include "disk/LogicalDisk.h"
#include "engine/SearchEngine.h"
#include "engine/complete/CompleteSearchTypes.h"
#include "engine/complete/PhysicalSearchTypes.h"
#include "foundation/LogFile.h"

namespace {

constexpr uint32_t kSectorSize = 512;

// The cluster of a sector in a FAT volume's data area.
uint64_t ClusterOf(const FoundVolume& volume, uint64_t sector)
{
    // Data clusters are numbered from 2, and the sector must lie in the data area: with
    // StartSector 100, FirstDataSector 50 and 8 sectors per cluster, sector 166 gives (166 - 150)
    // / 8 + 2 = 4.
    return (sector - volume.StartSector - volume.FirstDataSector) / volume.SectorsPerCluster + 2;
}

// The root folder of a FAT16 volume lies in its own sectors before the data area: its entry count
// x 32 bytes from the root location. Empty when they cannot be read.
std::vector<uint8_t> ReadFat16Root(CLogicalDisk& disk)
{
    const uint32_t bytes = uint32_t{disk.RootEntryCount} * 32;
    // Whole sectors are read and the tail trimmed: 10 entries are 320 bytes, so one sector is read
    // and cut to 320; 512 entries are 16384 bytes, 32 sectors.
    const uint32_t sectors = (bytes + kSectorSize - 1) / kSectorSize;
    std::vector<uint8_t> root(uint64_t{sectors} * kSectorSize, 0);
    if (sectors == 0 || disk.ReadSectors(disk.RootLocation, sectors, root.data()) != 0)
        return {};
    root.resize(bytes);
    return root;
}

} // namespace

int32_t CSearchEngine::AnalyzeFatFolders(FoundVolume& volume, std::vector<RawFileRecord>& rawFiles)
{
    const DiskSource source = VolumeSource(volume);
    ScannedSources.Append(source);
    CLogicalDisk disk;
    // A volume that opens as a different kind from the one the raw search found is not rebuilt.
    if (disk.Open(source) != 0 || disk.GetFileSystem() != volume.FileSystem) {
        theLog.Printf("Could not open logical disk at sector %llu on physical disk %d",
                      static_cast<unsigned long long>(volume.StartSector), volume.DiskNumber);
        return -1;
    }
    std::vector<uint8_t> bytes;
    try {
        // Reserved once, before any folder is read; -2 when the memory cannot be had.
        bytes.reserve(LostFolderReadBytes);
    } catch (const std::bad_alloc&) {
        return -2;
    }

    FatFolderRebuild rebuild;
    rebuild.Fat32Numbering = volume.FileSystem == FileSystemKind::FAT32;
    std::unordered_map<uint64_t, uint32_t> fileMap;
    for (size_t file : volume.Files)
        fileMap[ClusterOf(volume, rawFiles[file].Position)] = static_cast<uint32_t>(file + 1);
    rebuild.RawFiles = &rawFiles;
    rebuild.FileMap = &fileMap;

    theLog.Printf("Analyzing found FAT folders (%zu)", volume.FolderEntries.size());
    // The live root of a FAT16 volume is no cluster and has no "." entry: it comes first, so that
    // the folders found below attach to it.
    if (volume.FileSystem == FileSystemKind::FAT16) {
        const std::vector<uint8_t> root = ReadFat16Root(disk);
        if (!root.empty())
            RebuildFatFolder(disk, rebuild, disk.RootLocation, nullptr, root.data(),
                             static_cast<uint32_t>(root.size()), true, 0);
    }
    for (size_t k = 0; k < volume.FolderEntries.size() && !Progress.IsCancelled(); ++k) {
        const uint32_t cluster = volume.FolderClusters[k];
        // A folder whose cluster cannot be read is skipped, and the others are still rebuilt.
        if (!ReadLostFatFolder(disk, cluster, bytes))
            continue;
        // The FAT32 root is an ordinary cluster, recognised only by equalling RootLocation.
        const bool liveRoot = volume.FileSystem == FileSystemKind::FAT32 && cluster == disk.RootLocation;
        RebuildFatFolder(disk, rebuild, cluster, volume.FolderEntries[k].data(), bytes.data(),
                         static_cast<uint32_t>(bytes.size()), liveRoot, k);
    }
    // Once cancelled, nothing is emitted and no lost file is reported.
    if (Progress.IsCancelled())
        return 0;
    AttachUnreachedFolders(rebuild);

    const std::wstring sourceName = disk.GetSourceName();
    theLog.Printf("Processing FAT folders");
    EmitFatFolderTree(0, disk, sourceName + L":\\", rebuild.Folders);

    size_t unmerged = 0;
    // The count is only for the log line below.
    for (size_t file : volume.Files)
        if (!rawFiles[file].Merged)
            ++unmerged;
    theLog.Printf("Adding lost files (%zu)", unmerged);
    const std::wstring lostPath = sourceName + L":\\" + LostFilesFolderName;
    for (size_t n = 0; n < volume.Files.size() && !Progress.IsCancelled(); ++n) {
        const RawFileRecord& file = rawFiles[volume.Files[n]];
        // Only files that no rebuilt folder merged are reported, each with the cluster it starts
        // in.
        if (!file.Merged)
            ReportLostFile(file, lostPath, ClusterOf(volume, file.Position), volume.FileSystem, n);
    }
    disk.Close();
    return 0;
}
