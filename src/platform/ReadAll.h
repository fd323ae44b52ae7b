#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ondrevo::platform {

// Reads from the descriptor to its end into content, going on after short reads and
// interruptions; false on an error or when more than limit bytes come.
bool ReadAll(int fd, std::string& content, size_t limit);

enum class FileRead { NotOpened, Refused, Read };

// Reads a regular file whole. The open never waits (a FIFO without a writer would block it); a
// FIFO, device or folder, a file above limit bytes or a failed read is Refused.
FileRead ReadRegularFile(const std::filesystem::path& path, std::string& content, size_t limit);

} // namespace ondrevo::platform
