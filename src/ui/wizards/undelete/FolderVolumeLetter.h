#pragma once

#include <string>
#include <vector>

#include "platform/VolumeMap.h"

namespace ondrevo::undelete {

// The letter of the volume a folder lies on, or 0 when it lies on none of them (tmpfs, a network
// mount, an image mapped to a letter). A folder that does not exist yet is looked up by its nearest
// existing ancestor, so the answer follows the user's typing. A volume matches by its block device
// or, failing that, by the file system mounted at its mount point.
char FolderVolumeLetter(const std::string& folder, const std::vector<platform::VolumeInfo>& volumes);

} // namespace ondrevo::undelete
