#pragma once

#include <string>

// Whether a value from the override file may take the place of the built-in one. The values
// that steer what the program does are checked: the settings path must be a relative key path,
// the short name (it names the result's folder) a plain name, the web addresses http or https,
// and the support address a bare address. Other values pass.
bool IsAcceptableProgramInfo(const std::string& key, const std::wstring& value);

// A relative key path: not empty, no control characters, no empty or ".." parts.
bool IsRelativeKeyPath(const std::wstring& path);
