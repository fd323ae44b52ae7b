#pragma once

namespace ondrevo::platform {

// Whether this process may read disks below the file system: it runs as root (effective user id
// 0), or its user belongs to the group that owns the block devices ("disk").
bool IsUserAdministrator();

} // namespace ondrevo::platform
