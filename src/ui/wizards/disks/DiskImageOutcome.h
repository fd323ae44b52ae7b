#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

#include "ui/kits/Desktop.h"

// How a disk-image copy ended, as its worker leaves it for the page: the worker may be abandoned by
// the progress dialog and go on alone, so each value is read and written whole.
struct DiskImageOutcome
{
    std::atomic<uint64_t> TotalBytes{0};      // the opened disk's size
    std::atomic<uint64_t> BytesWritten{0};    // what the image file holds
    std::atomic<uint64_t> UnreadableBytes{0}; // of the disk, zeros in the image
};

// What the page tells the user once a copy has ended: one message box, and whether it asks to keep
// an incomplete image (Yes keeps it, No deletes it).
struct DiskImageReport
{
    QString Caption;
    QString Text;
    MessageIcon Icon = MessageIcon::None;
    bool AsksToKeep = false;
};

// workerResult: the image worker's result (0 also when stopped); logOn: whether the log file is
// written, and so names what the copy met. An image is complete only when it holds every byte of
// the disk, however the copy ended: one stopped or failed is said to be incomplete, with where it
// ended, and the user chooses whether it stays.
DiskImageReport DiskImageReportFor(int workerResult, uint64_t totalBytes, uint64_t bytesWritten,
                                   uint64_t unreadableBytes, bool logOn);
