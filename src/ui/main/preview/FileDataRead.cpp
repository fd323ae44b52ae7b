/*
 * Reads the start of a found item's data for the preview, checking the cancel flag. ReadFileData
 * first reports sizes at or above 4 GiB, or over kPreviewReadLimit, as too large. It then opens
 * the logical disk named by the request's source. The source kind and the MFT record choose the
 * reader: whole physical disks and images read sectors, items with an MFT record read through
 * their parsed entry, and the rest go through FAT. Each reader returns status 0 with the bytes, or
 * a negative status with the not-available state. The disk is closed after every reader.
 */
#include "ui/main/preview/FileDataRead.h"

#include <algorithm>
#include <new>
#include <vector>

#include "disk/FoundItem.h"
#include "disk/LogicalDisk.h"
#include "filesystems/FatChain.h"
#include "filesystems/MFTEntry.h"
#include "foundation/LogFile.h"

namespace {

// The buffer that one MFT record is read into, 128 KiB.
constexpr size_t kRecordBufferBytes = 128 * 1024;
// The ReadFatChain result after which a partition is read again as consecutive clusters.
constexpr int kChainReadFailed = -2;

// Covers partitions on a physical disk and partitions in a physical disk image.
bool IsPartition(DiskSourceKind kind)
{
    return kind == DiskSourceKind::PartitionOnPhysicalDisk ||
           kind == DiskSourceKind::PartitionInPhysicalDiskImage;
}

// A buffer of the given length, or false when there is no memory for it.
bool Allocate(std::vector<uint8_t>& buffer, uint64_t length)
{
    // A failed allocation throws bad_alloc, which is caught here. A huge length therefore becomes
    // a failure status instead of an exception.
    try {
        buffer.assign(static_cast<size_t>(length), 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Status 0 with the bytes read.
FileDataResult Done(std::vector<uint8_t> bytes)
{
    return {0, PreviewData::Of(std::move(bytes))};
}

// The data becomes the not-available state, whatever the failure.
FileDataResult Failed(int status)
{
    return {status, PreviewData::State(PreviewData::kNotAvailable)};
}

FileDataResult ReadWholeDiskItem(CLogicalDisk& disk, const FileDataRequest& request)
{
    // Held at 1 or more so the rounding below never divides by zero.
    const uint64_t sectorSize = std::max<uint32_t>(disk.PhysicalDisk.GetSectorSize(), 1);
    const uint64_t wanted = std::min(request.Size, kPreviewReadLimit);
    // Rounded up to whole sectors. With 1000 bytes wanted and 512-byte sectors, this gives 1024,
    // which is two sectors.
    const uint64_t length = (wanted + sectorSize - 1) / sectorSize * sectorSize;
    std::vector<uint8_t> buffer;
    // A size of 0 gives empty data with status 0, and nothing is read.
    if (length == 0)
        return Done({});
    if (!Allocate(buffer, length))
        return Failed(-5);
    // FirstCluster is passed as the first sector to read.
    if (disk.ReadSectors(request.FirstCluster, static_cast<uint32_t>(length / sectorSize), buffer.data()) !=
        0)
        return Failed(-6);
    return Done(std::move(buffer));
}

FileDataResult ReadNtfsItem(CLogicalDisk& disk, const FileDataRequest& request,
                            const std::atomic<int32_t>& cancel)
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
    // Any nonzero result from the entry's read fails with -6.
    if (entry.ReadData(buffer.data(), buffer.size(), 0, static_cast<uint32_t>(length), &cancel) != 0)
        return Failed(-6);
    return Done(std::move(buffer));
}

FileDataResult ReadFatItem(CLogicalDisk& disk, const FileDataRequest& request,
                           const std::atomic<int32_t>& cancel)
{
    // ReadFileData has already rejected sizes over the limit, so this is the item's size.
    const uint64_t length = std::min(request.Size, kPreviewReadLimit);
    std::vector<uint8_t> buffer;
    if (length == 0)
        return Done({});
    if (!Allocate(buffer, length))
        return Failed(-7);
    const auto firstCluster = static_cast<uint32_t>(request.FirstCluster);
    // The size fits in 32 bits because ReadFileData rejected sizes of 4 GiB or more.
    const auto size = static_cast<uint32_t>(length);
    if (request.Deleted) {
        // A deleted file's chain is gone: its clusters are read as they follow its first one.
        if (ReadFatClusters(&disk, firstCluster, size, buffer.data(), &cancel) != 0)
            return Failed(-8);
        return Done(std::move(buffer));
    }
    // The FAT is read before its chain is followed.
    disk.ReadFAT();
    const int chain = ReadFatChain(&disk, firstCluster, size, buffer.data(), &cancel);
    if (chain == 0)
        return Done(std::move(buffer));
    // Only a failed chain read on a partition falls back to reading consecutive clusters. Any
    // other result fails with -9.
    if (chain == kChainReadFailed && IsPartition(request.Source.Kind) &&
        ReadFatClusters(&disk, firstCluster, size, buffer.data(), &cancel) == 0)
        return Done(std::move(buffer));
    return Failed(-9);
}

} // namespace

// Besides copying the fields, the request holds its own shared copy of the item. FileDataPreview
// compares that pointer to show only the newest request's result.
FileDataRequest FileDataRequest::Of(const FoundItem& item, const DiskSource& source)
{
    return FileDataRequest{item.Size,      item.Deleted, item.FirstCluster,
                           item.MftRecord, source,       std::make_shared<const FoundItem>(item)};
}

FileDataResult ReadFileData(const FileDataRequest& request, const std::atomic<int32_t>& cancel)
{
    // Sizes at or above 2^32 are reported as too large with status 0, not as a failure.
    if (request.Size >= (uint64_t{1} << 32) || request.Size > kPreviewReadLimit)
        return {0, PreviewData::State(PreviewData::kTooLarge)};
    CLogicalDisk disk;
    if (disk.Open(request.Source) != 0) {
        // Only a failed open is logged here.
        theLog.Printf("CMainDlg::ReadFileInfoMemory: Could not open logical disk");
        return Failed(-2);
    }
    FileDataResult result;
    const DiskSourceKind kind = request.Source.Kind;
    // Physical disk sources read sectors directly. Otherwise an MFT record of 0 selects the FAT
    // reader.
    if (kind == DiskSourceKind::PhysicalDisk || kind == DiskSourceKind::PhysicalDiskImage)
        result = ReadWholeDiskItem(disk, request);
    else if (request.MftRecord != 0)
        result = ReadNtfsItem(disk, request, cancel);
    else
        result = ReadFatItem(disk, request, cancel);
    // Each reader returns here, so the disk is closed whether the read succeeded or failed.
    disk.Close();
    return result;
}
