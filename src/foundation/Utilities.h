#pragma once

#include <cstdint>
#include <string>

// '.' for a byte below 32, any other byte unchanged (the hex dumps of the log and the preview).
char ToPrintableChar(char byte);

// The operating system's name and version for the log header; empty when it cannot be had.
void GetWindowsVersionText(std::wstring& text);
