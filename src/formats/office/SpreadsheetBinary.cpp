/*
 * Loads a binary workbook from memory. The bytes are copied and parsed as a compound file, and the
 * first non-empty entry whose name begins with "Workbook" is read into stream_ for
 * LoadWorkbookStream to index. Each failure returns its own negative code, and 0 means loaded.
 */
#include "formats/office/Spreadsheet.h"

#include "formats/office/CompoundFile.h"

#include <algorithm>
#include <new>

int CSpreadsheet::LoadBinary(const uint8_t* data, size_t size)
{
    // -2 for no data or more than kMaxDataBytes; the copy, not the caller's buffer, is what
    // dataReader_ and the compound file read from.
    if (!data || size == 0 || size > kMaxDataBytes)
        return -2;
    try {
        data_.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        return -3;
    }
    dataReader_.OpenMemory(data_.data(), data_.size());
    compound_ = std::make_unique<CCompoundFile>();
    compound_->Attach(dataReader_);
    if (compound_->Parse() != 0)
        return -4;

    const CompoundDirEntry* workbook = nullptr;
    for (int i = 0; i < compound_->GetEntryCount(); ++i) {
        const CompoundDirEntry* entry = compound_->GetEntry(i);
        if (entry && entry->StreamSize != 0 && entry->NameBeginsWith(u"Workbook")) {
            workbook = entry;
            workbookEntry_ = i;
            break;
        }
    }
    if (!workbook)
        return -5;
    workbookSize_ = workbook->StreamSize;
    if (workbookSize_ == 0 || workbookSize_ > kMaxStreamBytes)
        return -6;
    // A stream lies in the file's own sectors: a size past the file is damage, and reading that far
    // would index megabytes of zeros as records.
    workbookSize_ = static_cast<uint32_t>(std::min<uint64_t>(workbookSize_, size));
    try {
        // Zero-filled first, so bytes ReadStream does not write read as zeros.
        stream_.assign(workbookSize_, 0);
    } catch (const std::bad_alloc&) {
        return -7;
    }
    if (compound_->ReadStream(*workbook, stream_.data(), workbookSize_) != 0)
        return -8;
    streamReader_.OpenMemory(stream_.data(), stream_.size());
    LoadWorkbookStream();
    return 0;
}
