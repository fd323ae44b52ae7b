#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ondrevo::test {

// The whole file as bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// tests/fixtures/formats below the source folder.
std::filesystem::path FormatFixtureDir();

// Runs a shell command and returns its standard output; exitCode receives its status.
std::string RunCommand(const std::string& command, int& exitCode);

// The folder below the build's scratch folder into which the fixture script (a file of
// tests/fixtures/formats) has written its files; the script runs once per test program, and its
// output is reported as a test failure when it fails.
std::filesystem::path FixtureScriptFolder(const std::string& script, const std::string& folder);

// Debian's python3 (the one that sees python3-* modules), or "python3" when that is missing.
std::string DebianPython();

} // namespace ondrevo::test
