/*
 * Reads a found item's bytes from its disk source into a PreviewData snapshot for the preview
 * reader thread. Each call opens the disk with the cancel flag attached and reads through
 * CFoundItemData, whose pieces move the optional progress counters. It closes the disk only after
 * the data object has gone. Any status other than a complete read becomes the not-available state,
 * keeping its number.
 */
#include "ui/main/preview/reading/FileDataRead.h"

#include <vector>

#include "disk/FoundItem.h"
#include "disk/LogicalDisk.h"
#include "foundation/LogFile.h"

namespace {

// A failure keeps its status and carries no bytes.
FileDataResult Failed(int status)
{
    return {status, PreviewData::State(PreviewData::kNotAvailable)};
}

} // namespace

FileDataRequest FileDataRequest::Of(const FoundItem& item, const DiskSource& source)
{
    return FileDataRequest{{item.Size, item.Deleted, item.FirstCluster, item.MftRecord},
                           source,
                           std::make_shared<const FoundItem>(item)};
}

FileDataResult ReadFileData(const FileDataRequest& request, const std::atomic<int32_t>& cancel,
                            FileDataProgress* progress)
{
    // Checked before the disk is opened. A size of 4 GiB or more, or one above kPreviewReadLimit,
    // reports status 0 with the too-large state.
    if (request.Size >= (uint64_t{1} << 32) || request.Size > kPreviewReadLimit)
        return {0, PreviewData::State(PreviewData::kTooLarge)};
    CLogicalDisk disk;
    // A preview given up for another ends at once, also inside unreadable sectors.
    disk.SetStopFlag(&cancel);
    if (disk.Open(request.Source) != 0) {
        theLog.Printf("CMainDlg::ReadFileInfoMemory: Could not open logical disk");
        return Failed(-2);
    }
    ItemReadProgress pieces;
    // Without a progress object the callbacks stay empty.
    if (progress) {
        // Begin zeroes Done and sets the total; Reached moves Done on. Both write atomics that the
        // window's timer reads.
        pieces.Begin = [progress](uint64_t total) {
            progress->Done = 0;
            progress->Total = total;
        };
        pieces.Reached = [progress](uint64_t done) { progress->Done = done; };
    }
    std::vector<uint8_t> bytes;
    int status = ItemReadDone;
    {
        // Ends before the disk closes: a parsed record reads through it.
        CFoundItemData data(disk, request, cancel);
        status = data.ReadAll(bytes, kPreviewReadLimit, pieces);
    }
    // Only a complete read publishes its bytes.
    const FileDataResult result =
        status == ItemReadDone ? FileDataResult{0, PreviewData::Of(std::move(bytes))} : Failed(status);
    disk.Close();
    return result;
}
