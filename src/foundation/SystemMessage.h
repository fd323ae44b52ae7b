#pragma once

#include <string>

// The system's text for an error number (errno); empty when the system has none.
std::wstring FormatSystemMessage(int errorCode);

// The same text for a log line written with "%s".
std::string GetErrorText(int errorCode);
