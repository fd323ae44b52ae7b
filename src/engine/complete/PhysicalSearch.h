#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/NtfsInUseBitmap.h"
#include "engine/SearchTypes.h"
#include "engine/complete/ClusterGeometry.h"
#include "engine/complete/CompleteSearchTypes.h"
#include "engine/complete/PhysicalSearchTypes.h"
#include "engine/complete/RawBlockDetector.h"
#include "filesystems/DataReader.h"

class CPhysicalDisk;
class CRawFileSizer;
class CSearchEngine;

// The Complete Search of one whole disk or disk image: a pass over every 512-byte sector that
// finds boot sectors, FAT folder sectors and files by their signatures (read as a volume's raw pass
// reads its clusters: large blocks, read and typed ahead on threads); then the folders and files
// are given to the volumes they lie in, each volume is searched, and whatever lies in no volume is
// reported below "Disk%d:\[Lost Files]". Lives for one disk on the scanning thread.
// A stop while the disk is read ends the reading; the steps after it then run on what was read, as
// they would after a pass over that part alone. A first stop during those steps is taken the same
// way: they go on to their end. A further stop ends them: the search still shows the files it found
// by their signatures that no step has shown and that no volume may claim, as lost files of the disk.
class CPhysicalSearch
{
public:
    static constexpr uint32_t kSectorSize = 512;

    CPhysicalSearch(CSearchEngine& engine, const PhysicalDiskEntry& entry);
    ~CPhysicalSearch();
    CPhysicalSearch(const CPhysicalSearch&) = delete;
    CPhysicalSearch& operator=(const CPhysicalSearch&) = delete;

    // 0 (also after a cancel); -1 the disk cannot be opened; -2 no memory for the read window.
    int32_t Run();

private:
    // The raw pass; false when it cannot start (the code is in result).
    bool ScanSectors(int32_t& result);
    // Every sector of the disk through blocks read ahead (handle: the disk's); false when there is
    // no memory for them.
    bool ScanBlocks(CPhysicalDisk& disk);
    // One sector of the block held; named: what content detection found there, if anything.
    void ExamineSector(const RawBlock& block, uint64_t sector, const DetectedCluster* named);
    void AddFile(const RawBlock& block, uint64_t sector, const DetectedCluster& named);
    void ExamineBootSector(CDataReader& reader, uint64_t sector);
    void RegisterFat32Root(CDataReader& reader, FoundVolume& volume);
    bool IsKnownVolume(const FoundVolume& volume) const;
    // Whether a boot sector found where the volume stands (its start sector) is the copy its volume
    // keeps copyOffset sectors after its own (BootSectorCopyOffset): a partition entry starts there
    // and none at the copy, or, without a word from the partition table, the volume's FAT or $MFT
    // lies where that copy places them and not where the sector itself would.
    bool IsBootSectorCopy(CDataReader& reader, const FoundVolume& volume, uint64_t copyOffset);
    bool HoldsVolumeStructures(CDataReader& reader, const FoundVolume& volume, uint64_t start);

    // Gives each folder sector to one FAT volume and each signature file to one volume it lies in
    // (FolderHome, FileHome); files in no volume become leftovers.
    void AssignFound();
    // The assignment itself, without its stage.
    void Assign();
    // The index of the volume a folder sector or signature file belongs to; the volume count when
    // none holds it.
    size_t FolderHome(uint64_t sector, const FolderDotEntry& dot) const;
    size_t FileHome(const RawFileRecord& file) const;
    // Marks the volumes that share sectors with another.
    void MarkOverlaps();
    void AnalyzeVolumes();
    void AnalyzeVolume(FoundVolume& volume);
    // After a volume's analysis failed midway: its files that nothing showed become leftovers.
    void GiveUpUnshownFiles(const FoundVolume& volume);
    void AnalyzeNtfsVolume(FoundVolume& volume);
    // Rebuilds and reports the folders of one found FAT volume with its live tree below the
    // volume's own name: 0; -1 the volume cannot be opened; -2 no memory.
    int32_t AnalyzeFatFolders(FoundVolume& volume);
    void ReportLeftovers();
    // The "[Lost Files]" folder of the disk, with its source, once.
    void ReportLostFilesFolder();
    void ReportDiskLostFile(size_t file, size_t index);
    // After a stop of the steps after the reading: every signature file not yet reported that lies in no
    // volume or that a volume whose analysis ended left to the disk, without testing the cancel flag (a short
    // loop of reports, no reading). The files of volumes not searched to their end are not shown, and no
    // longer counted: whether they are known files of their volume is not known.
    void ReportFoundBeforeTheStop();
    // Of files of a volume not searched to its end, how many a search to its end would have shown.
    size_t WouldHaveShown(const FoundVolume& volume, const std::vector<size_t>& files);
    // The volume's "$Bitmap" (NTFS), read whole when it is small; not loaded otherwise.
    CNtfsInUseBitmap LoadInUseBitmap(const FoundVolume& volume) const;

    DiskSourceKind VolumeKind() const;
    // The disk searched, as a source of size bytes.
    DiskSource WholeDiskSource(uint64_t size) const;
    uint64_t SectorCount() const { return m_diskSize / kSectorSize; }
    void NextTarget();
    // The next target's stage of the analysis: logged, its total set and announced.
    void BeginAnalysisStage(SearchStage stage, const char* logLine, uint64_t total);

    CSearchEngine& m_engine;
    PhysicalDiskEntry m_entry;
    uint64_t m_diskSize = 0;

    // Where the partition table, when there is one, says volumes start.
    std::set<uint64_t> m_partitionStarts;
    std::vector<FoundVolume> m_volumes;
    std::vector<uint64_t> m_folderSectors;
    std::vector<FolderDotEntry> m_folderEntries; // parallel to m_folderSectors
    std::vector<RawFileRecord> m_rawFiles;       // positions are sectors
    std::vector<size_t> m_leftovers;             // indexes into m_rawFiles
    // Per signature file: its volume's analysis ended and dealt with it; it was reported, by its
    // volume or as a lost file of the disk.
    std::vector<uint8_t> m_settled;
    std::vector<uint8_t> m_reported;
    bool m_lostFilesFolderReported = false;
    bool m_assigned = false;
    // The NTFS volume whose scan the stop cut short: the claimed clusters are its.
    const FoundVolume* m_cutShortVolume = nullptr;
    // While the raw pass runs: the disk's descriptor, its sectors as the clusters of a volume, the
    // window a sector's reader reads through, and the sizing of the files found.
    int m_handle = -1;
    ClusterGeometry m_sectors;
    std::unique_ptr<CReaderWindow> m_window;
    std::unique_ptr<CRawFileSizer> m_sizes;
};
