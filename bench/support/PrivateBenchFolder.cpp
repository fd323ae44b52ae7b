/*
 * Makes a private folder with a unique name below the temporary folder through mkdtemp, or returns
 * an empty path.
 */
#include "PrivateBenchFolder.h"

#include <stdlib.h>

#include <system_error>

std::filesystem::path MakePrivateBenchFolder(const std::string& prefix)
{
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
    if (error || ::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}
