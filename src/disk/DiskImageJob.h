#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// What the disk-image writers need: where to write, whom to tell the progress, and when to stop.
struct DiskImageJob
{
    std::wstring TargetPath;
    void* CallbackContext = nullptr;
    // Called with the whole percent copied so far; the result is not used.
    int (*ProgressCallback)(void* context, int percent) = nullptr;
    const std::atomic<int32_t>* CancelFlag = nullptr;
    // When given: the bytes the image holds so far, set after each write, so that a copy stopped
    // or failed can say where it ended.
    std::atomic<uint64_t>* BytesWritten = nullptr;
};

// Results of SaveImage besides 0 (done, or stopped by the cancel flag; the partial file stays).
enum DiskImageError : int {
    ImageTargetNotCreated = -1,
    ImageNoMemory = -2,
    ImageReadFailed = -3,  // the image is incomplete
    ImageWriteFailed = -4, // the image is incomplete
    // The image is whole, but some sectors of the source could not be read: zeros stand in for them
    // (the log names them).
    ImageSectorsUnreadable = -5,
};
