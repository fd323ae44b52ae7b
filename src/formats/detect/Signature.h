#pragma once

#include <cstdint>
#include <string_view>

// The first four bytes of a signature as the little-endian value they read as, to compare with the
// data's first 32-bit value.
constexpr uint32_t Tag(std::string_view bytes)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
}

// A size found by a walk, as the 32-bit size the size rules give: one that does not fit is not
// determined (0).
constexpr uint32_t Fit32(uint64_t size)
{
    return size > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(size);
}
