#pragma once

#include <filesystem>

namespace ondrevo::platform {

// The running program's own file (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramPath();

// The folder that holds the program: its languages list, language files and override file.
std::filesystem::path ProgramFolder();

} // namespace ondrevo::platform
