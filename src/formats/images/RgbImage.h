#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A decoded picture: 24-bit pixels, red, green and blue bytes in that order, rows top to bottom.
// The decoders of this layer hand it to the picture preview, which wraps it for display.
struct RgbImage
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    size_t Stride = 0; // bytes per row
    std::vector<uint8_t> Pixels;

    uint8_t* PixelAt(uint32_t x, uint32_t y) { return Pixels.data() + y * Stride + size_t{x} * 3; }
    const uint8_t* PixelAt(uint32_t x, uint32_t y) const
    {
        return Pixels.data() + y * Stride + size_t{x} * 3;
    }
};
