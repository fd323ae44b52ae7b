#pragma once

#include <string>
#include <vector>

namespace ondrevo::platform {

// Creates the folders of parts one below the other under the base folder ("" is the working
// folder), keeping those that exist. With followLinks false no part is entered through a symbolic
// link, so nothing is created outside the base folder. True when the last part exists as a folder.
bool CreateFolderChain(const std::string& base, const std::vector<std::string>& parts, unsigned mode,
                       bool followLinks);

} // namespace ondrevo::platform
