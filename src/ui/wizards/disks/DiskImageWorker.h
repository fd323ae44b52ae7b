#pragma once

#include <cstdint>
#include <string>

class CProgressReporter;
struct DiskImageOutcome;

// What the disk page asks the image worker to copy, and where to.
struct DiskImageRequest
{
    bool Physical = false;
    char DriveLetter = 0;
    int32_t DiskNumber = 0;
    uint64_t DiskSize = 0;
    std::wstring ImagePath;
};

// Results of the worker besides 0 (copied, or stopped with the partial file kept) and the image
// writers' own (DiskImageError).
enum DiskImageWorkerError : int {
    ImageDiskNotOpened = -10, // the disk did not open; nothing was written
};

// Copies the requested disk into the image file, reporting to the progress dialog; the request's
// size becomes the opened disk's. outcome receives the disk's size, the bytes written as they are,
// and the disk's unreadable bytes once the copy ends.
int CreateDiskImageWorker(DiskImageRequest request, CProgressReporter& reporter, DiskImageOutcome& outcome);
