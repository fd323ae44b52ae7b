#include "platform/ReadAll.h"

#include <unistd.h>

#include <cerrno>

namespace ondrevo::platform {

bool ReadAll(int fd, std::string& content, size_t limit)
{
    content.clear();
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        content.append(chunk, static_cast<size_t>(got));
        if (content.size() > limit)
            return false;
    }
}

} // namespace ondrevo::platform
