#include "platform/ErrorText.h"

#include <cstring>

namespace ondrevo::platform {

std::string SystemErrorText(int errorNumber)
{
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace ondrevo::platform
