#include "disk/DiskLogText.h"

#include <cstring>

namespace disklog {

std::string NumberGroups(uint64_t number)
{
    std::string digits = std::to_string(number);
    for (size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, " ");
    return digits;
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

} // namespace disklog
