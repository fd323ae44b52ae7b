#include "disk/DiskLogText.h"

namespace disklog {

std::string NumberGroups(uint64_t number)
{
    // Built by appending: GCC 12 reports a false -Wrestrict overlap for std::string::insert here.
    const std::string digits = std::to_string(number);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.push_back(' ');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

} // namespace disklog
