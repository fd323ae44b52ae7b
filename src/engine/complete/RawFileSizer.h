#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/complete/CompleteSearchTypes.h"
#include "filesystems/DataReader.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/ByteSearchStream.h"
#include "formats/detect/TiffArrayMemo.h"
#include "formats/office/CompoundFileClaims.h"

// Sizes the files a raw pass finds by their content, answering the searches for their end markers
// from the blocks the pass reads anyway instead of reading ahead of it. A file whose size needs
// blocks still to come keeps the default size until they have come; it is then sized again, in
// place, replaying what its earlier runs learnt. Files are named by their index in the pass's list,
// which only grows while the pass runs. Only files whose view reaches past the block held wait:
// at most those that start within one view (64 MiB) before the stream.
class CRawFileSizer
{
public:
    // handle: the volume's descriptor; volumeBytes: its size, the limit of every view.
    CRawFileSizer(int handle, uint64_t volumeBytes);

    // The block the pass holds from now on (CByteSearchStream::Take): waiting files whose searches
    // it answers are sized.
    void Take(std::vector<RawFileRecord>& files, uint64_t first, const uint8_t* bytes, uint64_t size,
              uint64_t next, bool more);
    // Sizes files[index], just found, through the reader whose view starts at its first byte: now,
    // or once the blocks its searches need have come. defaultBytes and bytesToEnd as
    // ListedRawFileSize takes them.
    void Size(std::vector<RawFileRecord>& files, size_t index, CDataReader& reader, uint32_t defaultBytes,
              uint64_t bytesToEnd);
    // Files that are not to be listed after all (dropped[index] set) are sized no further.
    void Forget(const std::vector<bool>& dropped);
    // No block follows: every file still waiting is sized, reading what the stream did not hold.
    void Finish(std::vector<RawFileRecord>& files);

private:
    struct Waiting
    {
        size_t Index = 0;
        uint64_t ViewStart = 0;
        uint32_t ViewLength = 0;
        uint32_t DefaultBytes = 0;
        uint64_t BytesToEnd = 0;
        ByteSearchWait Wait;
        std::vector<ByteSearchAnswer> Answers;
    };

    // Runs the size rules for the file; false when it waits (waiting says on what).
    bool Attempt(RawFileRecord& file, CDataReader& reader, Waiting& waiting, bool resumed, bool mayWait);
    // Sizes a waiting file again through a reader of its own; false when it waits again.
    bool Resume(std::vector<RawFileRecord>& files, Waiting& waiting, bool mayWait);
    // Resumes the waiting files whose searches are answered now; at the end, all of them, and none
    // waits again.
    void ResumeAnswered(std::vector<RawFileRecord>& files, bool atTheEnd);

    int m_handle;
    uint64_t m_volumeBytes;
    CByteSearchStream m_stream;
    // What the stream cannot answer is searched through the volume, each byte about once.
    CByteSearchMemo m_memo;
    // The TIFF arrays walked, so that no header inside them walks them again.
    CTiffArrayMemo m_tiffArrays;
    // The sectors compound files' structures were read from, so that no header naming them parses
    // them again.
    CCompoundFileClaims m_compoundFiles;
    std::vector<Waiting> m_waiting;
    // Kept from one resumed file to the next: files waiting on one stretch of the volume read it once.
    std::unique_ptr<CReaderWindow> m_window;
};
