#pragma once

#include <string>

// The operating system's name and version for the log header (the distribution and the kernel);
// empty when neither can be had.
void GetWindowsVersionText(std::wstring& text);
