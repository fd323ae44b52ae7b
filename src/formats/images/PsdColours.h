#pragma once

#include <cstdint>

// Colour conversions of the Photoshop decoder. Samples are 8-bit (the high byte of deeper ones).

struct Rgb
{
    uint8_t R = 255;
    uint8_t G = 255;
    uint8_t B = 255;
};

// Photoshop stores inverted ink values: a sample of 255 is (almost) no ink.
double PsdInk(uint8_t sample);
// Inks from 0 (none) to 1 (full).
Rgb PsdInksToRgb(double c, double m, double y, double k);
// CIE L*a*b* under a D65 white into sRGB.
Rgb PsdLabToRgb(uint8_t l, uint8_t a, uint8_t b);
