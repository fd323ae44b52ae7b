#include "filesystems/HandleWindowSource.h"

#include "disk/SectorRangeRead.h"
#include "filesystems/DataReader.h"

uint32_t CHandleWindowSource::ReadAt(uint64_t position, uint8_t* destination, uint32_t count)
{
    if (m_source.Handle() < 0)
        return 0;
    const RangeReadResult read = ReadRangeSalvaging(m_source, position, destination, count,
                                                    CDataReader::kFiller, StopFlagTest(m_stopFlag));
    if (m_runLog != nullptr)
        m_runLog->Add(read.Failed);
    return static_cast<uint32_t>(read.Known);
}
