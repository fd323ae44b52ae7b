#include "engine/FoundItemData.h"

#include <algorithm>
#include <new>

#include "disk/LogicalDisk.h"
#include "filesystems/FatChain.h"
#include "filesystems/MFTEntry.h"

namespace {

constexpr int kChainReadFailed = -2;

bool IsPartition(DiskSourceKind kind)
{
    return kind == DiskSourceKind::PartitionOnPhysicalDisk ||
           kind == DiskSourceKind::PartitionInPhysicalDiskImage;
}

bool IsWholeDisk(DiskSourceKind kind)
{
    return kind == DiskSourceKind::PhysicalDisk || kind == DiskSourceKind::PhysicalDiskImage;
}

// A buffer of the given length, or false when there is no memory for it.
bool Allocate(std::vector<uint8_t>& buffer, uint64_t length)
{
    try {
        buffer.assign(static_cast<size_t>(length), 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void Begin(const ItemReadProgress& progress, uint64_t total)
{
    if (progress.Begin)
        progress.Begin(total);
}

void Reached(const ItemReadProgress& progress, uint64_t done)
{
    if (progress.Reached)
        progress.Reached(done);
}

uint64_t ClusterBytes(const CLogicalDisk& disk)
{
    return uint64_t(disk.SectorsPerCluster) * disk.SectorSize;
}

// Whole clusters of the volume that make up about one piece of a read.
uint64_t ClustersPerPiece(const CLogicalDisk& disk)
{
    const uint64_t clusterBytes = ClusterBytes(disk);
    return clusterBytes == 0 ? 1 : std::max<uint64_t>(CFoundItemData::kPieceBytes / clusterBytes, 1);
}

bool InsideVolume(const CLogicalDisk& disk, uint64_t cluster)
{
    return cluster != 0 && cluster < disk.ClusterCount;
}

// Bytes of the runs that lie before end.
uint64_t UnreadableBytesBefore(const std::vector<UnreadableRun>& runs, uint64_t end)
{
    uint64_t bytes = 0;
    for (const UnreadableRun& run : runs)
        if (run.Start < end)
            bytes += std::min(run.End, end) - run.Start;
    return bytes;
}

} // namespace

CFoundItemData::CFoundItemData(CLogicalDisk& disk, const FoundItemPlace& place,
                               const std::atomic<int32_t>& cancel)
    : m_disk(disk), m_place(place), m_cancel(cancel)
{
}

CFoundItemData::~CFoundItemData() = default;

int CFoundItemData::ReadRecord()
{
    m_disk.OpenMFTFile(); // gives the record size and count; the read reports a $MFT that did not open
    m_record.assign(m_disk.MftRecordSize, 0);
    return m_record.empty() ? -1 : m_disk.ReadMFTEntry(m_record.data(), m_place.MftRecord, false);
}

int CFoundItemData::ParseRecord()
{
    m_entry = std::make_unique<CMFTEntry>(&m_disk);
    return m_entry->Parse(m_record.data(), m_place.MftRecord, false);
}

CMFTEntry& CFoundItemData::Record()
{
    return *m_entry;
}

int CFoundItemData::ReadAll(std::vector<uint8_t>& bytes, uint64_t limit, const ItemReadProgress& progress)
{
    bytes.clear();
    if (IsWholeDisk(m_disk.Kind))
        return ReadWholeDisk(bytes, limit, progress);
    if (m_place.MftRecord != 0)
        return ReadNtfs(bytes, limit, progress);
    return ReadFat(bytes, limit, progress);
}

int CFoundItemData::ReadWholeDisk(std::vector<uint8_t>& bytes, uint64_t limit,
                                  const ItemReadProgress& progress)
{
    const uint64_t sectorSize = std::max<uint32_t>(m_disk.PhysicalDisk.GetSectorSize(), 1);
    const uint64_t wanted = std::min(m_place.Size, limit);
    const uint64_t sectors = (wanted + sectorSize - 1) / sectorSize;
    if (sectors == 0)
        return ItemReadDone;
    if (!Allocate(bytes, sectors * sectorSize))
        return ItemNoMemory;
    Begin(progress, bytes.size());
    const uint64_t sectorsPerPiece = std::max<uint64_t>(kPieceBytes / sectorSize, 1);
    std::vector<UnreadableRun> failed;
    uint64_t unreadable = 0;
    for (uint64_t sector = 0; sector < sectors && !Cancelled(); sector += sectorsPerPiece) {
        const uint64_t count = std::min(sectorsPerPiece, sectors - sector);
        const uint64_t offset = sector * sectorSize;
        const int rc = m_disk.ReadSectors(m_place.FirstCluster + sector, static_cast<uint32_t>(count),
                                          bytes.data() + offset, &failed);
        if (rc != 0 && rc != SectorsUnreadable)
            return ItemDataReadFailed;
        unreadable += UnreadableBytesBefore(failed, wanted - offset);
        Reached(progress, offset + count * sectorSize);
    }
    return unreadable < wanted ? ItemReadDone : ItemDataReadFailed;
}

int CFoundItemData::ReadNtfs(std::vector<uint8_t>& bytes, uint64_t limit, const ItemReadProgress& progress)
{
    if (ReadRecord() != 0)
        return ItemRecordUnreadable;
    if (ParseRecord() != 0)
        return ItemRecordUnparsable;
    // The full 64-bit size: a stream of 4 GiB or more is never cut to its low 32 bits.
    const uint64_t length = std::min(m_entry->GetDataSize(), limit);
    if (length == 0)
        return ItemReadDone;
    if (!Allocate(bytes, length))
        return ItemNoMemory;
    Begin(progress, length);
    // Pieces are whole compression units (at most 64 KiB), so a compressed stream reads as in one go.
    for (uint64_t offset = 0; offset < length && !Cancelled(); offset += kPieceBytes) {
        const uint64_t count = std::min(kPieceBytes, length - offset);
        if (m_entry->ReadData(bytes.data() + offset, bytes.size() - offset, offset,
                              static_cast<uint32_t>(count), &m_cancel) != 0)
            return ItemDataReadFailed;
        Reached(progress, offset + count);
    }
    return ItemReadDone;
}

// A deleted file's clusters as they follow its first one, a piece at a time; like one read of them
// all, it stops short without error at the end of the volume. 0 or the cluster read's code.
int CFoundItemData::ReadClustersInPieces(uint32_t firstCluster, uint32_t size, uint8_t* destination,
                                         const ItemReadProgress& progress, uint64_t& unreadableBytes)
{
    std::vector<UnreadableRun> failed;
    Begin(progress, size);
    const uint64_t perPiece = ClustersPerPiece(m_disk);
    const uint64_t pieceBytes = perPiece * ClusterBytes(m_disk);
    uint64_t done = 0;
    for (uint64_t cluster = firstCluster; done < size && !Cancelled(); cluster += perPiece) {
        // The first piece reports a first cluster outside the volume; a later one ends the read there.
        if (done > 0 && !InsideVolume(m_disk, cluster))
            break;
        const uint64_t part = pieceBytes == 0 ? size : std::min<uint64_t>(pieceBytes, size - done);
        if (const int status =
                ReadFatClusters(&m_disk, static_cast<uint32_t>(cluster), static_cast<uint32_t>(part),
                                destination + done, &m_cancel, &failed);
            status != 0 && status != kFatSectorsUnreadable)
            return status;
        unreadableBytes += UnreadableBytesBefore(failed, UINT64_MAX);
        done += part;
        Reached(progress, done);
    }
    return 0;
}

// A file's chain, a piece at a time: each piece starts where the chain stands after the one before.
// Like one read of the whole chain it ends without error where the chain ends, or where it comes
// back to a cluster it already passed (a loop: the rest stays zeros). 0 or the chain read's code.
int CFoundItemData::ReadChainInPieces(uint32_t firstCluster, uint32_t size, uint8_t* destination,
                                      const ItemReadProgress& progress, uint64_t& unreadableBytes)
{
    Begin(progress, size);
    const uint64_t clusterBytes = ClusterBytes(m_disk);
    if (clusterBytes == 0)
        return ReadFatChain(&m_disk, firstCluster, size, destination, &m_cancel);
    std::vector<UnreadableRun> failed;
    const uint64_t chainBytes =
        CountFatChainClusters(&m_disk, firstCluster, (uint64_t(size) + clusterBytes - 1) / clusterBytes,
                              &m_cancel) *
        clusterBytes;
    const uint64_t held = std::min<uint64_t>(size, chainBytes);
    const uint64_t perPiece = ClustersPerPiece(m_disk);
    uint32_t cluster = firstCluster;
    uint64_t followed = 0;
    uint64_t done = 0;
    while (done < held && followed < m_disk.ClusterCount && !Cancelled()) {
        const uint64_t clusters = std::min(perPiece, m_disk.ClusterCount - followed);
        const uint64_t part = std::min<uint64_t>(clusters * clusterBytes, held - done);
        if (const int status = ReadFatChain(&m_disk, cluster, static_cast<uint32_t>(part), destination + done,
                                            &m_cancel, &failed);
            status != 0 && status != kFatSectorsUnreadable)
            return status;
        unreadableBytes += UnreadableBytesBefore(failed, UINT64_MAX);
        done += part;
        Reached(progress, done);
        for (uint64_t step = 0; step < clusters && InsideVolume(m_disk, cluster); ++step)
            cluster = m_disk.GetNextCluster(cluster);
        if (!InsideVolume(m_disk, cluster))
            break;
        followed += clusters;
    }
    return 0;
}

int CFoundItemData::ReadFat(std::vector<uint8_t>& bytes, uint64_t limit, const ItemReadProgress& progress)
{
    const uint64_t length = std::min(m_place.Size, limit);
    if (length == 0)
        return ItemReadDone;
    if (!Allocate(bytes, length))
        return ItemFatNoMemory;
    const auto firstCluster = static_cast<uint32_t>(m_place.FirstCluster);
    const auto size = static_cast<uint32_t>(length);
    // Unreadable sectors read as zeros; only an item of which no byte could be read fails.
    uint64_t unreadable = 0;
    if (m_place.Deleted) {
        // A deleted file's chain is gone: its clusters are read as they follow its first one.
        if (ReadClustersInPieces(firstCluster, size, bytes.data(), progress, unreadable) != 0 ||
            unreadable >= length)
            return ItemClustersFailed;
        return ItemReadDone;
    }
    m_disk.ReadFAT();
    int chain = ReadChainInPieces(firstCluster, size, bytes.data(), progress, unreadable);
    if (chain == kChainReadFailed && IsPartition(m_disk.Kind)) {
        unreadable = 0;
        chain = ReadClustersInPieces(firstCluster, size, bytes.data(), progress, unreadable);
    }
    return chain == 0 && unreadable < length ? ItemReadDone : ItemChainFailed;
}

int CFoundItemData::WriteFat(int outputFd, std::vector<UnreadableRun>* unreadable)
{
    if (unreadable != nullptr)
        unreadable->clear();
    if (m_place.Size == 0)
        return 0;
    // FAT files stop below 4 GiB; a larger size is damage and is cut to what the format can hold.
    const auto size = static_cast<uint32_t>(std::min<uint64_t>(m_place.Size, UINT32_MAX));
    const auto firstCluster = static_cast<uint32_t>(std::min<uint64_t>(m_place.FirstCluster, UINT32_MAX));
    if (m_place.Deleted)
        return WriteFatClusters(&m_disk, firstCluster, size, outputFd, &m_cancel, unreadable);
    m_disk.ReadFAT();
    return WriteFatChain(&m_disk, firstCluster, size, outputFd, &m_cancel, unreadable);
}
