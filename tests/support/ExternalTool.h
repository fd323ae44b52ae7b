#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ondrevo::test {

// Runs a peer tool (fls, icat, mmls ...) found on PATH, without a shell, and returns what it wrote
// to standard output; nothing when it cannot start or exits with an error.
std::optional<std::string> RunTool(const std::vector<std::string>& arguments);

// Whether a program of that name is on PATH, so a test can skip without it.
bool ToolAvailable(const std::string& program);

} // namespace ondrevo::test
