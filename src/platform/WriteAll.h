#pragma once

#include <cstddef>

namespace ondrevo::platform {

// Writes the whole buffer, going on after short writes and interruptions; false on an error.
bool WriteAll(int fd, const void* data, size_t size);

} // namespace ondrevo::platform
