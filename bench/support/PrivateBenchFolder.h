#pragma once

#include <filesystem>
#include <string>

// A new folder of this run's own (mode 0700) below the system's temporary folder, named from the
// prefix: a benchmark writes its settings, logs and images there, never straight into a shared
// folder such as /tmp. Empty when it cannot be made.
std::filesystem::path MakePrivateBenchFolder(const std::string& prefix);
