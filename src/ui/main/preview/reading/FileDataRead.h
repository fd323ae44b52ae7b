#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "disk/DiskSource.h"
#include "engine/FoundItemData.h"
#include "ui/main/preview/reading/PreviewData.h"

struct FoundItem;

// What the reader needs of a found item, copied, so a reader that outlives the window touches
// nothing the window frees.
struct FileDataRequest : FoundItemPlace
{
    DiskSource Source;
    // The item itself, copied, for showing the result (not read by the reader).
    std::shared_ptr<const FoundItem> Item;

    static FileDataRequest Of(const FoundItem& item, const DiskSource& source);
};

// Read statuses: 0 data (or too large, length -1); -2 source not opened; -3 MFT record unreadable;
// -4 MFT record not parsed; -5 no memory (disk and NTFS items); -6 data read failed (disk and NTFS
// items); -7 no memory (FAT items); -8 cluster read of a deleted FAT item failed; -9 chain read of
// a FAT item failed.
struct FileDataResult
{
    int Status = 0;
    PreviewData Data = PreviewData::State(PreviewData::kNotAvailable);
};

// How far a running read is: bytes read of the bytes it reads. The reader thread writes it; the
// window polls it on a timer, so a long read costs no call across threads per piece.
struct FileDataProgress
{
    std::atomic<uint64_t> Done{0};
    std::atomic<uint64_t> Total{0};

    void Reset()
    {
        Total = 0;
        Done = 0;
    }
};

// Files above this are not read (the hex page says the file is too large).
constexpr uint64_t kPreviewReadLimit = 0x2000000;
// A read goes in pieces of about this size: the progress moves and a cancel is seen between them.
constexpr uint64_t kPreviewReadPiece = CFoundItemData::kPieceBytes;

// Reads the item's data from its source into a new buffer; the source stays open only for this
// read. A cancel stops the read at its next check; the progress, when given, follows the read.
FileDataResult ReadFileData(const FileDataRequest& request, const std::atomic<int32_t>& cancel,
                            FileDataProgress* progress = nullptr);
