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
    // Whether the result folder was a tmpfs of a bounded size (no rights to mount one: a plain folder).
    bool OnTmpfs = false;
    // Files the undeletes wrote that are larger than the whole image, with their sizes; empty when
    // every file fits in what the image can hold.
    std::vector<std::string> Oversized;
    // The largest file written, in bytes.
    uint64_t LargestFile = 0;
    // Writes the result folder refused for want of room (the writer's log lines): a writer that
    // wrote more than the image holds until the folder was full, whose file was then removed.
    std::vector<std::string> RefusedWrites;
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
// folder/result is a tmpfs of a size bound by the image's (when the process may mount one), so that a
// writer that writes more than the image holds cannot fill a disk; what each recovery wrote is measured
// against the image's size after it, and its log (folder/undelete.log) read for refused writes.
RecoveryOutcome SearchAndRecover(const std::vector<DiskSource>& sources, const std::filesystem::path& folder,
                                 const std::string& description);

} // namespace robustness
