#pragma once

#include <cstddef>
#include <string>

namespace ondrevo::platform {

// Reads from the descriptor to its end into content, going on after short reads and
// interruptions; false on an error or when more than limit bytes come.
bool ReadAll(int fd, std::string& content, size_t limit);

} // namespace ondrevo::platform
