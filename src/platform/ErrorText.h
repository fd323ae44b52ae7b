#pragma once

#include <string>

namespace ondrevo::platform {

// The system's text for an error number (errno), as strerror gives it, made safely for any thread.
std::string SystemErrorText(int errorNumber);

} // namespace ondrevo::platform
