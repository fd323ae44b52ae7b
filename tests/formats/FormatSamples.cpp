/*
 * Gives the path of a named sample file in the fixtures' samples folder.
 */
#include "FormatSamples.h"

namespace ondrevo::test {

std::filesystem::path FormatSample(const std::string& name)
{
    return FormatFixtureDir() / "samples" / name;
}

} // namespace ondrevo::test
