#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/DiskImageJob.h"
#include "disk/DiskSource.h"
#include "disk/MftFile.h"
#include "disk/PhysicalDisk.h"
#include "disk/SectorRangeRead.h"
#include "platform/UniqueFd.h"

// Result codes of CLogicalDisk; each one's text is in the log before it is returned.
enum DiskError : int {
    AlreadyOpen = 1,
    OpenFailed = 2,
    GeometryFailed = 3,
    BootSectorUnreadable = 4,
    InvalidDriveLetter = 5,
    PositionTooLarge = 32,
    ReadFailed = 34,
    // Some sectors could not be read: the buffer holds every other sector, zeros for those.
    SectorsUnreadable = 35,
    // The stop flag ended a read that met unreadable sectors before it was done: the buffer holds
    // only part of what was asked.
    ReadStopped = 36,
    MftEntryTooLarge = 64,
    MftNotOpen = 65,
    FatNoMemory = 80,
    FatCopy1Unreadable = 81,
    FatCopy2Unreadable = 82,
};

// One source opened as a readable volume: a drive letter or logical-disk image through its own
// handle, a partition or whole disk (or their images) through the embedded physical disk. Open
// recognises NTFS, FAT32, FAT16 and FAT12 from sector 0 and sets the geometry below, which the file
// system readers and the search engine read directly. One thread at a time.
class CLogicalDisk
{
public:
    CLogicalDisk();
    ~CLogicalDisk();
    CLogicalDisk(const CLogicalDisk&) = delete;
    CLogicalDisk& operator=(const CLogicalDisk&) = delete;

    // 0 or a DiskError (logged); kinds 4 and 5 return the physical disk's result. A sector 0 that
    // cannot be read or holds no usable boot sector gives way to the copy FAT32 and NTFS keep of it;
    // without one, a volume whose boot sector cannot be read opens as one of an unknown file system
    // when other sectors of it read (OpenError then tells why), and fails with BootSectorUnreadable
    // when none does.
    int Open(const DiskSource& source);
    // A drive letter; 0 is refused with InvalidDriveLetter.
    int Open(char driveLetter);
    int Close();
    void Reset();

    // The recognised file system; Unknown while no volume is open (always for kinds 4 and 5).
    FileSystemKind GetFileSystem() const;
    void GetSource(DiskSource& source) const;
    // The source's name inside item paths and recovery folders: "C", "Disk0_2048", "vol.img",
    // "disk.img_2048", "Disk0". A ':' in an image name becomes '_', so the first colon of an item's
    // folder path always ends the source name.
    std::wstring GetSourceName() const;

    // Sector-size units; buffer of count x SectorSize bytes. 0 or a DiskError. SectorsUnreadable when
    // only some sectors failed: the rest are read, the failed ones are zeros, logged once per run, and
    // listed in unreadable (when given) as byte ranges of the buffer.
    int ReadSectors(uint64_t sector, uint32_t count, void* buffer,
                    std::vector<UnreadableRun>* unreadable = nullptr);
    // Cluster-size units (for kinds 4 and 5, and a volume of an unknown file system, a cluster is a
    // sector); FAT clusters below 2 hold no data and fail with PositionTooLarge.
    int ReadClusters(uint64_t cluster, uint32_t count, void* buffer,
                     std::vector<UnreadableRun>* unreadable = nullptr);
    int ReportError(int code, uint64_t value1 = 0, uint64_t value2 = 0, uint64_t value3 = 0);

    // FAT: 0 once both copies are in memory (copy 2 only where it differs from copy 1); 1 when they
    // already were (or the disk is not open);
    // FatNoMemory, FatCopy1Unreadable or FatCopy2Unreadable. A copy of which only some sectors
    // could not be read is kept: the other copy's sectors stand in for them where it has them, else
    // they are zeros and FatLost lists them; the log tells what the FAT lost.
    int ReadFAT();
    // The cluster the FAT links to, or 0 (free, unreadable FAT, or a number past the table).
    uint32_t GetNextCluster(uint32_t cluster);

    // NTFS: parses $MFT's record 0 and returns the record count (capped at INT_MAX), 0 when the
    // record cannot be read or parsed. Both are defined with the NTFS records
    // (filesystems/LogicalDiskMft.cpp), which parse the record this layer then reads through.
    int OpenMFTFile();
    // Reads through MftEntry, or through mftFile when given: a thread of its own reads the records
    // through its own parse of $MFT (a parsed record keeps a read cache and buffers).
    int ReadMFTEntry(uint8_t* buffer, uint64_t recordNumber, bool useCache, IMftFile* mftFile = nullptr);

    // Copies the volume (kinds 0 and 2) into job.TargetPath, the whole device or image file as it
    // was when opened: a file system's own size can leave sectors out (NTFS keeps its backup boot
    // sector after the sectors it counts). Results as DiskImageError.
    int SaveImage(const DiskImageJob& job);
    // The bytes SaveImage copies; 0 for sources without an own handle.
    uint64_t GetImageSize() const { return m_handleSize; }

    // The own handle of kinds 0 and 2, else -1 (not owned by the caller).
    int GetHandle() const { return m_handle.Get(); }
    // Where the unreadable runs of reads of that handle are logged, so that reads of it made
    // elsewhere name each run once with the disk's own reads. Thread-safe.
    CUnreadableRunLog& UnreadableRuns() const { return m_unreadable; }
    // The flag of whoever reads through the disk (a search, an undelete, a preview): once it is not
    // 0, a read that meets unreadable sectors ends at its next test (ReadStopped) instead of reading
    // every other sector first, which on a failing disk can take hours. Kept by Close and Reset,
    // for every source the owner opens; null (the default) for none. Reads of the handle made
    // elsewhere take it from StopFlag().
    void SetStopFlag(const std::atomic<int32_t>* flag);
    const std::atomic<int32_t>* StopFlag() const { return m_stopFlag; }
    bool IsOpen() const { return OpenFlag; }
    // Why the last Open could not read the source: the error number of the failed open, size query
    // or read of the boot sector (also when the volume opened without it); 0 when it opened whole,
    // or failed for another reason.
    int OpenError() const { return m_openError; }

    DiskSourceKind Kind = DiskSourceKind::LogicalDisk;
    FileSystemKind FileSystem = FileSystemKind::Unknown;
    char DriveLetter = 0;
    std::wstring ImagePath;
    int32_t DiskNumber = 0;
    uint64_t StartSector = 0; // first sector of the volume on the physical disk or image
    CPhysicalDisk PhysicalDisk;
    uint64_t Size = 0; // bytes
    bool OpenFlag = false;
    bool FatLoaded = false;
    std::vector<uint8_t> MftRecordBuffer; // one record, made by OpenMFTFile
    // Record 0 parsed, made by OpenMFTFile; every MFT record is read through it.
    std::shared_ptr<IMftFile> MftEntry;
    std::vector<uint8_t> FatCopy1;
    std::vector<uint8_t> FatCopy2; // empty with a single FAT, or when it equals copy 1
    // Byte ranges of FatCopy1 that no copy could give (zeros stand there): nothing tells whether
    // the clusters of their entries are free.
    std::vector<UnreadableRun> FatLost;
    uint32_t FatSize = 0; // sectors per FAT
    uint8_t FatCount = 0;
    uint16_t RootEntryCount = 0;
    uint32_t RootLocation = 0; // FAT16: first sector of the root folder; FAT32: its first cluster
    uint16_t ReservedSectors = 0;
    uint8_t FatEntryWidth = 0; // 2 (FAT16) or 4 (FAT32)
    uint64_t ClusterCount = kNoClusterCount;
    // NTFS: the clusters its boot sector gives the volume, before the volume is cut to what the
    // source holds (ClusterCount). A file's run inside them that the source ends in is cut short by
    // the source's end; one that reaches past them is damaged.
    uint64_t ClaimedClusterCount = 0;
    uint64_t FirstDataSector = 0; // sector of cluster 2 (FAT); 0 for NTFS
    uint32_t MftRecordSize = 0;
    uint32_t IndexRecordSize = 0;
    uint64_t MftRecordCount = 0;
    uint32_t SectorSize = 512;
    uint32_t SectorsPerCluster = 0;
    uint64_t MftCluster = 0;
    uint64_t MftMirrorCluster = 0;

    static constexpr uint64_t kNoClusterCount = 0xFFFFFFF;

private:
    int OpenOwnHandle(const std::wstring& path, bool isDevice);
    // Record 0 of the $MFT into buffer (whole sectors): from the $MFT, or from its copy in
    // $MFTMirr where the $MFT's own cannot be read or holds no record.
    bool ReadMftRecordZero(std::vector<uint8_t>& buffer);
    // Kinds 4 and 5: the physical disk's open result, its error kept as this disk's.
    int OpenWholeDisk(int result);
    void Recognise(const uint8_t* bootSector);
    // Keeps copy 2 of the FAT (in FatCopy2) only where it differs from copy 1, after each copy
    // took the other's sectors for those it lost (lost1: copy 1's unreadable byte ranges); 0 or a
    // DiskError.
    int ReadSecondFatCopy(uint64_t sectors, const std::vector<UnreadableRun>& lost1);

    ondrevo::platform::CUniqueFd m_handle;
    CSalvagedSource m_source;  // m_handle, told once
    uint64_t m_handleSize = 0; // the device or image file behind m_handle
    int m_openError = 0;       // kept by Close and Reset: a failed Open closes the disk
    mutable CUnreadableRunLog m_unreadable{"the volume"};
    const std::atomic<int32_t>* m_stopFlag = nullptr;
};
