#pragma once

#include <filesystem>
#include <string>

namespace ondrevo::platform {

// $XDG_CONFIG_HOME when it names a folder of the effective user's own, or a missing one that would
// be made below such a folder (it is made, 0700, when the store is first written); else ".config"
// below the effective user's home from the password database (a run through sudo keeps the
// caller's environment, and root must not write into the caller's folders).
std::filesystem::path UserConfigFolder();

enum class StoreFileState {
    Absent,         // no file yet
    Read,           // the content was read
    Damaged,        // too large or unreadable
    Foreign,        // not a regular file of the effective user's own
    FolderUnusable, // the folder is not the effective user's own; nothing is read
};

StoreFileState ReadStoreFile(const std::filesystem::path& file, std::string& content);

// Renames the file to "<name>.<reason>-<date>-<time>" beside it (never replacing another file);
// returns the new path, empty when it could not be moved.
std::filesystem::path MoveStoreFileAside(const std::filesystem::path& file, const char* reason);

// Writes a temporary file (mode 0600), flushes it to disk and renames it over the file, so the
// file is always either the old or the new whole. Creates the folder (mode 0700) when missing.
bool ReplaceStoreFile(const std::filesystem::path& file, const std::string& content);

} // namespace ondrevo::platform
