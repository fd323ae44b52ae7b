#pragma once

#include <cstdint>
#include <string>

// Texts the disk classes put into their log lines.
namespace disklog {

// 268435456 -> "268 435 456".
std::string NumberGroups(uint64_t number);

} // namespace disklog
