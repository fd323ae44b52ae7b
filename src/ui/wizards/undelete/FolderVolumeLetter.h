#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ondrevo::undelete {

// A folder as its volume names it ("C:\out"), nothing when no lettered volume holds it.
using FolderToVolumePath = std::function<std::optional<std::wstring>(const std::string& folder)>;

// The folder itself or, while it does not exist yet, its nearest existing ancestor; nothing for a
// relative path.
std::optional<std::string> NearestExistingFolder(const std::string& folder);

// The letter of the volume a folder lies on, or 0 when it lies on none (tmpfs, a network mount).
// A folder that does not exist yet is looked up by its nearest existing ancestor, so the answer
// follows the user's typing.
char FolderVolumeLetter(const std::string& folder, const FolderToVolumePath& mapFolder);

} // namespace ondrevo::undelete
