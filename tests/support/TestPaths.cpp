#include "support/TestPaths.h"

#include <cstdlib>
#include <string>

#include <unistd.h>
#include <system_error>

namespace ondrevo::test {

std::filesystem::path SourceDir()
{
    return ONDREVO_SOURCE_DIR;
}

namespace {

// Removes the process's scratch folder when the test program ends, unless ONDREVO_KEEP_SCRATCH is
// set (to look at what a failed test left).
struct ScratchCleanup
{
    std::filesystem::path Dir;
    ~ScratchCleanup()
    {
        if (Dir.empty() || std::getenv("ONDREVO_KEEP_SCRATCH"))
            return;
        std::error_code ec;
        // Tests may leave read-only folders behind: make them writable again first.
        for (auto it = std::filesystem::recursive_directory_iterator(Dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(Dir, ec);
    }
};

} // namespace

std::filesystem::path BuildScratchDir()
{
    // One folder per process: CTest runs the tests of one program in parallel processes, which must
    // not remove or overwrite each other's files.
    static ScratchCleanup cleanup;
    static const std::filesystem::path dir = [] {
        std::filesystem::path made =
            std::filesystem::path(ONDREVO_BINARY_DIR) / "test-scratch" / std::to_string(::getpid());
        std::error_code ec;
        std::filesystem::create_directories(made, ec);
        return made;
    }();
    if (cleanup.Dir.empty())
        cleanup.Dir = dir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path NewTempDir(const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    std::filesystem::permissions(
        pattern, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                     std::filesystem::perms::others_exec);
    return pattern;
}

std::filesystem::path BuildCacheDir()
{
    std::filesystem::path dir = std::filesystem::path(ONDREVO_BINARY_DIR) / "test-cache";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

std::filesystem::path TestDataDir()
{
    std::filesystem::path dir;
    if (const char* fromEnv = std::getenv("ONDREVO_TESTDATA"); fromEnv && *fromEnv)
        dir = fromEnv;
    else
        dir = ONDREVO_TESTDATA_DIR;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return {};
    return std::filesystem::canonical(dir, ec);
}

}  // namespace ondrevo::test
