#include "filesystems/HandleWindowSource.h"

#include "platform/DeviceFile.h"

uint32_t CHandleWindowSource::ReadAt(uint64_t position, uint8_t* destination, uint32_t count)
{
    if (m_handle < 0)
        return 0;
    return static_cast<uint32_t>(ondrevo::platform::ReadAt(m_handle, position, destination, count));
}
