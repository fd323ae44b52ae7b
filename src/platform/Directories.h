#pragma once

#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace ondrevo::platform {

// Creates the folders of parts one below the other under the base folder ("" is the working
// folder), keeping those that exist. With followLinks false no part is entered through a symbolic
// link, so nothing is created outside the base folder. True when the last part exists as a folder.
bool CreateFolderChain(const std::string& base, const std::vector<std::string>& parts, unsigned mode,
                       bool followLinks);

// The same below an open folder, never following a symbolic link; the last folder opened, or an
// invalid descriptor with errno set.
CUniqueFd OpenFolderChain(int baseFolder, const std::vector<std::string>& parts, unsigned mode);

} // namespace ondrevo::platform
