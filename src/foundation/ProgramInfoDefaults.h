#pragma once

#include <string>
#include <utility>
#include <vector>

// The built-in program information, in the order start-up stores it.
std::vector<std::pair<std::string, std::wstring>> BuiltInProgramInfo();

// The passphrase whose digest keys the override file (a build setting) and the 24-character
// marker that a deciphered override file must hold.
std::wstring InfoFilePassphrase();
extern const char kInfoFileMarker[];
