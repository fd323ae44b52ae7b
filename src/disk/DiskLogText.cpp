#include "disk/DiskLogText.h"

namespace disklog {

std::string NumberGroups(uint64_t number)
{
    std::string digits = std::to_string(number);
    for (size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, " ");
    return digits;
}

} // namespace disklog
