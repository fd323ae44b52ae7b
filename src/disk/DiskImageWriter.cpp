#include "disk/DiskImageWriter.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>

#include <unistd.h>

#include "platform/DeviceFile.h"
#include "platform/WriteAll.h"

namespace {

constexpr uint64_t kBlockSize = 0x800000;

bool IsCancelled(const DiskImageJob& job)
{
    return job.CancelFlag != nullptr && job.CancelFlag->load() != 0;
}

} // namespace

int CopySourceToImage(int sourceHandle, uint64_t size, const DiskImageJob& job, bool reportWhenCancelled,
                      CUnreadableRunLog& unreadable)
{
    using namespace ondrevo::platform;
    const CUniqueFd target = CreateOutputFile(std::filesystem::path(job.TargetPath));
    if (!target.IsValid())
        return ImageTargetNotCreated;
    const std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlockSize]);
    if (!block)
        return ImageNoMemory;
    if (job.BytesWritten != nullptr)
        *job.BytesWritten = 0;
    const CSalvagedSource source(sourceHandle);
    uint64_t position = 0;
    bool sectorsLost = false;
    while (position < size && !IsCancelled(job)) {
        const size_t count = static_cast<size_t>(std::min(kBlockSize, size - position));
        // An image is made most often of a failing disk: a sector that cannot be read costs only
        // itself, and byte N of the image stays byte N of the source.
        // A cancel ends a block of unreadable sectors at once, not after a read of each of them.
        const RangeReadResult read =
            ReadRangeSalvaging(source, position, block.get(), count, 0, StopFlagTest(job.CancelFlag));
        unreadable.Add(read.Failed);
        sectorsLost = sectorsLost || !read.Failed.empty();
        if (!WriteAll(target.Get(), block.get(), read.Known)) {
            // Part of the block may have been written: the file's end says how much.
            const off_t end = ::lseek(target.Get(), 0, SEEK_CUR);
            if (job.BytesWritten != nullptr && end >= 0)
                *job.BytesWritten = static_cast<uint64_t>(end);
            return ImageWriteFailed;
        }
        if (job.BytesWritten != nullptr)
            *job.BytesWritten = position + read.Known;
        if (read.Stopped)
            break;
        if (read.Known != count)
            return ImageReadFailed;
        position += count;
        if (job.ProgressCallback != nullptr && (reportWhenCancelled || !IsCancelled(job)))
            job.ProgressCallback(job.CallbackContext,
                                 static_cast<int>(static_cast<unsigned __int128>(position) * 100 / size));
    }
    unreadable.Flush();
    // A copy the user stopped is a partial file, whatever it met on the way: it is no image
    // written with zeros for some sectors.
    if (position < size)
        return 0;
    return sectorsLost ? ImageSectorsUnreadable : 0;
}
