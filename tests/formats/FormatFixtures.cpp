/*
 * Gives format tests fixed file locations and a way to run outside programs. Fixture files are
 * read whole into byte vectors, and shell commands run through popen, which returns their output
 * and exit status. FixtureScriptFolder runs a Python script from the fixture folder into a scratch
 * folder and caches that folder by script name.
 */
#include "FormatFixtures.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/wait.h>

namespace ondrevo::test {

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    // If the file cannot be opened, both iterators start at end of stream and the vector is empty.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path FormatFixtureDir()
{
    return SourceDir() / "tests" / "fixtures" / "formats";
}

std::string RunCommand(const std::string& command, int& exitCode)
{
    std::string output;
    // Stays -1 when popen fails or the command did not exit normally, for example when a signal
    // ended it.
    exitCode = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        output.append(chunk.data(), got);
    int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

std::filesystem::path FixtureScriptFolder(const std::string& script, const std::string& folder)
{
    // The cache is keyed by script name only, so a later call with the same script returns the
    // first folder whatever folder it asks for, and a failing script is not run again.
    static std::map<std::string, std::filesystem::path> written;
    const auto known = written.find(script);
    if (known != written.end())
        return known->second;
    const auto path = BuildScratchDir() / folder;
    int exitCode = 0;
    const std::string output = RunCommand(
        "python3 '" + (FormatFixtureDir() / script).string() + "' '" + path.string() + "' 2>&1", exitCode);
    EXPECT_EQ(exitCode, 0) << script << ": " << output;
    written.emplace(script, path);
    return path;
}

std::string DebianPython()
{
    // Uses the fixed path when it exists and otherwise leaves the search to PATH.
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

} // namespace ondrevo::test
