#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "disk/DiskImageJob.h"
#include "disk/DiskSource.h"
#include "disk/SectorRangeRead.h"
#include "platform/UniqueFd.h"

// What opening a physical disk asks of its sector 0.
enum class PartitionSectorRule {
    Required,        // a disk without a partition sector is refused
    WalkWhenPresent, // any disk opens; a partition sector, when there is one, is walked
};

// A whole physical disk or a physical-disk image, read by 512-byte sector. Opening requires a
// partition sector at sector 0 (unless told otherwise) and walks its partition table (and any
// extended chain) into the log; the partitions found are kept for the log only.
class CPhysicalDisk
{
public:
    static constexpr uint32_t kSectorSize = 512;

    CPhysicalDisk();
    ~CPhysicalDisk();
    CPhysicalDisk(const CPhysicalDisk&) = delete;
    CPhysicalDisk& operator=(const CPhysicalDisk&) = delete;

    // 0; 2 the path could not be opened (logged); -1 no size or sector size; -2 the disk cannot be
    // read, or under the Required rule sector 0 cannot be read or is no partition sector. Under
    // WalkWhenPresent a disk whose sector 0 alone fails opens without a partition table.
    int Open(const std::wstring& path, bool isImage,
             PartitionSectorRule rule = PartitionSectorRule::Required);
    // Opens the whole disk numbered diskNumber in the drive map.
    int Open(int32_t diskNumber, PartitionSectorRule rule = PartitionSectorRule::Required);
    void Close();
    void Reset();

    // 0; -1 not open; 32 out of range; 34 short read (both logged); 35 only some sectors could not
    // be read: the rest are read, the failed ones are zeros, logged once per run, and listed in
    // unreadable (when given) as byte ranges of the buffer; 36 the stop flag ended a read that met
    // unreadable sectors before it was done.
    int ReadSectors(uint64_t sector, uint32_t count, void* buffer,
                    std::vector<UnreadableRun>* unreadable = nullptr);
    // Reads the source's first sector and sets its file system (Unknown when unreadable).
    void DetectFileSystem(DiskSource& source);
    int ReportError(int code, uint64_t value1 = 0, uint64_t value2 = 0, uint64_t value3 = 0);
    // Copies the whole disk into job.TargetPath; results as DiskImageError, 0 when done or cancelled.
    int SaveImage(const DiskImageJob& job);

    bool IsOpen() const { return m_open; }
    // Why the last Open could not read the disk: the error number of the failed open, size query or
    // read of sector 0; 0 when it opened, or failed for another reason (no partition sector).
    int OpenError() const { return m_openError; }
    const std::wstring& GetPath() const { return m_path; }
    uint64_t GetSize() const { return m_size; }
    uint32_t GetSectorSize() const { return m_sectorSize; }
    const std::vector<DiskSource>& GetPartitions() const { return m_partitions; }
    // The open descriptor (owned by the disk, only ever read), or -1.
    int GetHandle() const { return m_handle.Get(); }
    // Where the unreadable runs of reads of that descriptor are logged (see CLogicalDisk's).
    CUnreadableRunLog& UnreadableRuns() const { return m_unreadable; }
    // See CLogicalDisk::SetStopFlag.
    void SetStopFlag(const std::atomic<int32_t>* flag) { m_stopFlag = flag; }
    const std::atomic<int32_t>* StopFlag() const { return m_stopFlag; }

private:
    int OpenPath(const std::wstring& path, bool isImage, int32_t diskNumber, PartitionSectorRule rule);
    bool IsPartitionSector(const uint8_t* sector) const;
    // Whether any of a few sectors spread over the disk reads.
    bool ReadsAnywhere();
    void WalkPartitionTable();
    void WalkExtendedChain(uint64_t extendedStart);
    void AddPartition(uint64_t start, uint64_t sectorCount, bool extended);

    bool m_open = false;
    int m_openError = 0;
    std::wstring m_path;
    ondrevo::platform::CUniqueFd m_handle;
    CSalvagedSource m_source; // m_handle, told once
    bool m_isImage = false;
    int32_t m_diskNumber = -1;                 // when opened by number
    uint32_t m_sectorSize = kSectorSize;       // what reads are addressed in (always 512)
    uint32_t m_deviceSectorSize = kSectorSize; // the unit of the partition table's numbers
    uint64_t m_size = 0;
    std::array<uint8_t, kSectorSize> m_sector0{};
    std::vector<DiskSource> m_partitions;
    mutable CUnreadableRunLog m_unreadable{"the disk"};
    const std::atomic<int32_t>* m_stopFlag = nullptr; // the owner's, kept by Close and Reset
};
