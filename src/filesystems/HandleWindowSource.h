#pragma once

#include "filesystems/WindowSource.h"

// A file or device descriptor read with pread. The descriptor belongs to the caller and is only
// ever read.
class CHandleWindowSource : public CWindowSource
{
public:
    explicit CHandleWindowSource(int handle = -1) : m_handle(handle) {}
    int GetHandle() const { return m_handle; }
    uint32_t ReadAt(uint64_t position, uint8_t* destination, uint32_t count) override;

private:
    int m_handle;
};
