#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disk/DiskSource.h"

namespace robustness {

// What a search and recovery of one damaged image came to.
struct RecoveryOutcome
{
    size_t ItemsFound = 0;
    uint32_t FilesDone = 0;
    uint32_t FilesFailed = 0;
    // Paths written outside the result folder, or links inside it; empty when all is well.
    std::vector<std::string> Strays;
};

// The sources a user would select on the image: the volume itself, or each partition that the
// partition table lists (at most 16), with the file system its boot sector announces. fallback is
// the file system of an image of one volume whose damaged boot sector no longer says it.
std::vector<DiskSource> SourcesOf(const std::filesystem::path& image, bool partitioned,
                                  FileSystemKind fallback);

// Runs a Fast and then a Complete Search over the sources with a private engine and settings, each
// followed by a recovery of every item it found into folder/result with the undelete writer. folder must hold
// nothing but the image; it is checked afterwards for anything written outside folder/result. A run that does
// not end within the time bound aborts the program with the description, so a hang names its variant.
RecoveryOutcome SearchAndRecover(const std::vector<DiskSource>& sources, const std::filesystem::path& folder,
                                 const std::string& description);

} // namespace robustness
