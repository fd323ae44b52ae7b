#include "FormatSamples.h"

#include "support/TestPaths.h"

#include <fstream>
#include <iterator>

namespace ondrevo::test {

std::filesystem::path FormatSample(const std::string& name)
{
    return SourceDir() / "tests" / "fixtures" / "formats" / "samples" / name;
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace ondrevo::test
