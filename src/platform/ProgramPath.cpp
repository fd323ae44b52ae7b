/*
 * Finds the running program's file through the /proc/self/exe link, and its folder as that path's
 * parent.
 */
#include "platform/ProgramPath.h"

#include <system_error>

namespace ondrevo::platform {

std::filesystem::path ProgramPath()
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path ProgramFolder()
{
    // An empty ProgramPath gives an empty folder.
    return ProgramPath().parent_path();
}

} // namespace ondrevo::platform
