#include "filesystems/HandleWindowSource.h"

#include <cerrno>
#include <limits>
#include <unistd.h>

uint32_t CHandleWindowSource::ReadAt(uint64_t position, uint8_t* destination, uint32_t count)
{
    if (m_handle < 0)
        return 0;
    uint32_t placed = 0;
    while (placed < count) {
        constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
        if (position > kMaxOffset - placed)
            break;
        const uint64_t at = position + placed;
        const ssize_t got = pread(m_handle, destination + placed, count - placed, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        placed += static_cast<uint32_t>(got);
    }
    return placed;
}
