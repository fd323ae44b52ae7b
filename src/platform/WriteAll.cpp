/*
 * Loops ::write until the whole buffer is out, moving past each short write.
 */
#include "platform/WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace ondrevo::platform {

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            // The call was interrupted before writing anything, so the same span is tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace ondrevo::platform
