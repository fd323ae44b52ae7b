#include "support/TestPaths.h"

#include <cstdlib>
#include <system_error>

namespace ondrevo::test {

std::filesystem::path SourceDir()
{
    return ONDREVO_SOURCE_DIR;
}

std::filesystem::path BuildScratchDir()
{
    std::filesystem::path dir = std::filesystem::path(ONDREVO_BINARY_DIR) / "test-scratch";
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
