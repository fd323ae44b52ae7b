/*
 * Decides whether the process may read raw disks: it runs with effective root, or it belongs to
 * the group named disk, which is looked up by name with getgrnam_r.
 */
#include "platform/UserRights.h"

#include <grp.h>
#include <unistd.h>

#include <vector>

namespace ondrevo::platform {

namespace {

bool FindDiskGroup(gid_t& group)
{
    std::vector<char> buffer(16384);
    struct group entry;
    struct group* found = nullptr;
    if (::getgrnam_r("disk", &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    group = found->gr_gid;
    return true;
}

} // namespace

bool IsUserAdministrator()
{
    if (::geteuid() == 0)
        return true;
    gid_t disk;
    if (!FindDiskGroup(disk))
        return false;
    if (::getegid() == disk)
        return true;
    // A call with count 0 returns how many supplementary groups there are, and that sizes the list
    // for the second call.
    int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    count = ::getgroups(count, groups.data());
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<size_t>(i)] == disk)
            return true;
    return false;
}

} // namespace ondrevo::platform
