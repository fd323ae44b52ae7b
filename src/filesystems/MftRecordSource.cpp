/*
 * Wraps the unnamed data stream of one MFT record as a window source for CDataReader. The
 * constructor parses the record once, from bytes the caller passes or read through the disk, and
 * keeps the outcome in m_open. ReadAt then serves reads clamped to the stream's size from the
 * parsed entry. When parsing failed, ReadAt places nothing. OpenMFTEntry builds such a source and
 * hands it to the reader.
 */
#include "filesystems/MftRecordSource.h"

#include <algorithm>
#include <new>
#include <vector>

#include "disk/LogicalDisk.h"
#include "filesystems/DataReader.h"

CMftRecordSource::CMftRecordSource(CLogicalDisk& disk, uint32_t recordNumber, const MftRecordOrigin* origin)
    : m_entry(&disk)
{
    IMftFile* const mftFile = origin != nullptr ? origin->MftFile : nullptr;
    // Set before either parse so the entry's own record reads go through the caller's $MFT parse,
    // or through none when no origin is given.
    m_entry.ReadRecordsThrough(mftFile);
    if (origin != nullptr && origin->Record != nullptr) {
        m_open = m_entry.Parse(origin->Record, recordNumber, false) == 0;
        return;
    }
    std::vector<uint8_t> record;
    try {
        // A failed allocation leaves m_open false, so every read places nothing instead of
        // throwing out of the constructor.
        record.resize(disk.MftRecordSize);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Through the MFT read cache: a search that looks into the file it just found finds the record
    // there instead of reading its cluster again.
    m_open = !record.empty() && disk.ReadMFTEntry(record.data(), recordNumber, true, mftFile) == 0 &&
             m_entry.Parse(record.data(), recordNumber, false) == 0;
}

uint32_t CMftRecordSource::ReadAt(uint64_t position, uint8_t* destination, uint32_t count)
{
    if (!m_open)
        return 0;
    uint64_t size = m_entry.GetDataSize();
    if (position >= size)
        return 0;
    // Clamped to the stream's end: size 1000, position 900, count 4096 gives take 100; a failed
    // ReadData places nothing rather than part of it.
    uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(count, size - position));
    return m_entry.ReadData(destination, count, position, take) == 0 ? take : 0;
}

void CDataReader::OpenMFTEntry(CLogicalDisk& disk, uint32_t recordNumber, uint8_t* window,
                               uint32_t windowSize, const MftRecordOrigin* origin)
{
    AttachWindowSource(std::make_unique<CMftRecordSource>(disk, recordNumber, origin), window, windowSize);
}
