#pragma once

#include <cstdint>

// Every decoder checks the size a picture declares against these caps before it allocates a pixel
// buffer: a 32 MiB file can declare 65535 x 65535 pixels.
namespace picture_limits {

constexpr uint64_t kMaxPixels = uint64_t{64} << 20; // 64 megapixels
constexpr uint32_t kMaxSide = 32768;
// Qt's own allocation limit for one decoded image, in MiB (64 Mpx at 4 bytes a pixel).
constexpr int kQtAllocationLimitMiB = 256;

inline bool IsAllowedSize(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

} // namespace picture_limits
