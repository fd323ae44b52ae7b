#include "ui/main/preview/reading/FileDataRead.h"

#include <algorithm>
#include <new>
#include <vector>

#include "disk/FoundItem.h"
#include "disk/LogicalDisk.h"
#include "filesystems/FatChain.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

namespace {

constexpr size_t kRecordBufferBytes = 128 * 1024;
constexpr int kChainReadFailed = -2;

bool IsPartition(DiskSourceKind kind)
{
    return kind == DiskSourceKind::PartitionOnPhysicalDisk ||
           kind == DiskSourceKind::PartitionInPhysicalDiskImage;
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

FileDataResult Done(std::vector<uint8_t> bytes)
{
    return {0, PreviewData::Of(std::move(bytes))};
}

FileDataResult Failed(int status)
{
    return {status, PreviewData::State(PreviewData::kNotAvailable)};
}

// What a read checks and moves between its pieces.
class CReadPieces
{
public:
    CReadPieces(const std::atomic<int32_t>& cancel, FileDataProgress* progress)
        : m_cancel(cancel), m_progress(progress)
    {
    }
    // The read starts (or starts over) for total bytes.
    void Begin(uint64_t total) const
    {
        if (m_progress) {
            m_progress->Done = 0;
            m_progress->Total = total;
        }
    }
    void Reached(uint64_t done) const
    {
        if (m_progress)
            m_progress->Done = done;
    }
    bool Cancelled() const { return m_cancel.load() != 0; }
    const std::atomic<int32_t>* Cancel() const { return &m_cancel; }

private:
    const std::atomic<int32_t>& m_cancel;
    FileDataProgress* m_progress;
};

uint64_t ClusterBytes(const CLogicalDisk& disk)
{
    return uint64_t(disk.SectorsPerCluster) * disk.SectorSize;
}

// Whole clusters of the volume that make up about one piece of a read.
uint64_t ClustersPerPiece(const CLogicalDisk& disk)
{
    const uint64_t clusterBytes = ClusterBytes(disk);
    return clusterBytes == 0 ? 1 : std::max<uint64_t>(kPreviewReadPiece / clusterBytes, 1);
}

bool InsideVolume(const CLogicalDisk& disk, uint64_t cluster)
{
    return cluster != 0 && cluster < disk.ClusterCount;
}

FileDataResult ReadWholeDiskItem(CLogicalDisk& disk, const FileDataRequest& request,
                                 const CReadPieces& pieces)
{
    const uint64_t sectorSize = std::max<uint32_t>(disk.PhysicalDisk.GetSectorSize(), 1);
    const uint64_t wanted = std::min(request.Size, kPreviewReadLimit);
    const uint64_t sectors = (wanted + sectorSize - 1) / sectorSize;
    std::vector<uint8_t> buffer;
    if (sectors == 0)
        return Done({});
    if (!Allocate(buffer, sectors * sectorSize))
        return Failed(-5);
    pieces.Begin(buffer.size());
    const uint64_t sectorsPerPiece = std::max<uint64_t>(kPreviewReadPiece / sectorSize, 1);
    for (uint64_t sector = 0; sector < sectors && !pieces.Cancelled(); sector += sectorsPerPiece) {
        const uint64_t count = std::min(sectorsPerPiece, sectors - sector);
        if (disk.ReadSectors(request.FirstCluster + sector, static_cast<uint32_t>(count),
                             buffer.data() + sector * sectorSize) != 0)
            return Failed(-6);
        pieces.Reached((sector + count) * sectorSize);
    }
    return Done(std::move(buffer));
}

FileDataResult ReadNtfsItem(CLogicalDisk& disk, const FileDataRequest& request, const CReadPieces& pieces)
{
    std::vector<uint8_t> record(kRecordBufferBytes, 0);
    disk.OpenMFTFile(); // gives the record count; ReadMFTEntry reports a $MFT that did not open
    if (disk.ReadMFTEntry(record.data(), request.MftRecord, false) != 0)
        return Failed(-3);
    CMFTEntry entry(&disk);
    if (entry.Parse(record.data(), request.MftRecord, false) != 0)
        return Failed(-4);
    // The full 64-bit size: a stream of 4 GiB or more is never cut to its low 32 bits.
    const uint64_t length = std::min(entry.GetDataSize(), kPreviewReadLimit);
    std::vector<uint8_t> buffer;
    if (length == 0)
        return Done({});
    if (!Allocate(buffer, length))
        return Failed(-5);
    pieces.Begin(length);
    // Pieces are whole compression units (at most 64 KiB), so a compressed stream reads as in one go.
    for (uint64_t offset = 0; offset < length && !pieces.Cancelled(); offset += kPreviewReadPiece) {
        const uint64_t count = std::min(kPreviewReadPiece, length - offset);
        if (entry.ReadData(buffer.data() + offset, buffer.size() - offset, offset,
                           static_cast<uint32_t>(count), pieces.Cancel()) != 0)
            return Failed(-6);
        pieces.Reached(offset + count);
    }
    return Done(std::move(buffer));
}

// A deleted file's clusters as they follow its first one, a piece at a time; like one read of them
// all, it stops short without error at the end of the volume. 0 or the cluster read's code.
int ReadClustersInPieces(CLogicalDisk& disk, uint32_t firstCluster, uint32_t size, uint8_t* destination,
                         const CReadPieces& pieces)
{
    pieces.Begin(size);
    const uint64_t perPiece = ClustersPerPiece(disk);
    const uint64_t pieceBytes = perPiece * ClusterBytes(disk);
    uint64_t done = 0;
    for (uint64_t cluster = firstCluster; done < size && !pieces.Cancelled(); cluster += perPiece) {
        // The first piece reports a first cluster outside the volume; a later one ends the read there.
        if (done > 0 && !InsideVolume(disk, cluster))
            break;
        const uint64_t part = pieceBytes == 0 ? size : std::min<uint64_t>(pieceBytes, size - done);
        if (const int status =
                ReadFatClusters(&disk, static_cast<uint32_t>(cluster), static_cast<uint32_t>(part),
                                destination + done, pieces.Cancel());
            status != 0)
            return status;
        done += part;
        pieces.Reached(done);
    }
    return 0;
}

// A file's chain, a piece at a time: each piece starts where the chain stands after the one before.
// Like one read of the whole chain it ends without error where the chain ends, and follows at most
// as many clusters as the volume has (a looping chain ends there). 0 or the chain read's code.
int ReadChainInPieces(CLogicalDisk& disk, uint32_t firstCluster, uint32_t size, uint8_t* destination,
                      const CReadPieces& pieces)
{
    pieces.Begin(size);
    const uint64_t clusterBytes = ClusterBytes(disk);
    if (clusterBytes == 0)
        return ReadFatChain(&disk, firstCluster, size, destination, pieces.Cancel());
    const uint64_t perPiece = ClustersPerPiece(disk);
    uint32_t cluster = firstCluster;
    uint64_t followed = 0;
    uint64_t done = 0;
    while (done < size && followed < disk.ClusterCount && !pieces.Cancelled()) {
        const uint64_t clusters = std::min(perPiece, disk.ClusterCount - followed);
        const uint64_t part = std::min<uint64_t>(clusters * clusterBytes, size - done);
        if (const int status = ReadFatChain(&disk, cluster, static_cast<uint32_t>(part), destination + done,
                                            pieces.Cancel());
            status != 0)
            return status;
        done += part;
        pieces.Reached(done);
        for (uint64_t step = 0; step < clusters && InsideVolume(disk, cluster); ++step)
            cluster = disk.GetNextCluster(cluster);
        if (!InsideVolume(disk, cluster))
            break;
        followed += clusters;
    }
    return 0;
}

FileDataResult ReadFatItem(CLogicalDisk& disk, const FileDataRequest& request, const CReadPieces& pieces)
{
    const uint64_t length = std::min(request.Size, kPreviewReadLimit);
    std::vector<uint8_t> buffer;
    if (length == 0)
        return Done({});
    if (!Allocate(buffer, length))
        return Failed(-7);
    const auto firstCluster = static_cast<uint32_t>(request.FirstCluster);
    const auto size = static_cast<uint32_t>(length);
    if (request.Deleted) {
        // A deleted file's chain is gone: its clusters are read as they follow its first one.
        if (ReadClustersInPieces(disk, firstCluster, size, buffer.data(), pieces) != 0)
            return Failed(-8);
        return Done(std::move(buffer));
    }
    disk.ReadFAT();
    const int chain = ReadChainInPieces(disk, firstCluster, size, buffer.data(), pieces);
    if (chain == 0)
        return Done(std::move(buffer));
    if (chain == kChainReadFailed && IsPartition(request.Source.Kind) &&
        ReadClustersInPieces(disk, firstCluster, size, buffer.data(), pieces) == 0)
        return Done(std::move(buffer));
    return Failed(-9);
}

} // namespace

FileDataRequest FileDataRequest::Of(const FoundItem& item, const DiskSource& source)
{
    return FileDataRequest{item.Size,      item.Deleted, item.FirstCluster,
                           item.MftRecord, source,       std::make_shared<const FoundItem>(item)};
}

FileDataResult ReadFileData(const FileDataRequest& request, const std::atomic<int32_t>& cancel,
                            FileDataProgress* progress)
{
    if (request.Size >= (uint64_t{1} << 32) || request.Size > kPreviewReadLimit)
        return {0, PreviewData::State(PreviewData::kTooLarge)};
    CLogicalDisk disk;
    if (disk.Open(request.Source) != 0) {
        theLog.Printf("CMainDlg::ReadFileInfoMemory: Could not open logical disk");
        return Failed(-2);
    }
    const CReadPieces pieces(cancel, progress);
    FileDataResult result;
    const DiskSourceKind kind = request.Source.Kind;
    if (kind == DiskSourceKind::PhysicalDisk || kind == DiskSourceKind::PhysicalDiskImage)
        result = ReadWholeDiskItem(disk, request, pieces);
    else if (request.MftRecord != 0)
        result = ReadNtfsItem(disk, request, pieces);
    else
        result = ReadFatItem(disk, request, pieces);
    disk.Close();
    return result;
}
