#pragma once

#include <atomic>
#include <cstdint>

#include "disk/SectorRangeRead.h"
#include "filesystems/WindowSource.h"

class CUnreadableRunLog;

// A file or device descriptor read with pread. The descriptor belongs to the caller and is only
// ever read. A read loses only the sectors that cannot be read: they hold filler (0xCC, as the
// window holds past the data) and their runs go to the run log when there is one.
class CHandleWindowSource : public CWindowSource
{
public:
    // runLog: the source's log of unreadable runs (not owned), or null to log nothing; stopFlag:
    // the reader's stop (see CLogicalDisk::SetStopFlag), or null.
    explicit CHandleWindowSource(int handle = -1, CUnreadableRunLog* runLog = nullptr,
                                 const std::atomic<int32_t>* stopFlag = nullptr)
        : m_source(handle), m_runLog(runLog), m_stopFlag(stopFlag)
    {
    }
    int GetHandle() const { return m_source.Handle(); }
    uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) override;

private:
    CSalvagedSource m_source;
    CUnreadableRunLog* m_runLog;
    const std::atomic<int32_t>* m_stopFlag;
};
