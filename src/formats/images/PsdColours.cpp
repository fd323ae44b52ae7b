/*
 * Turns Photoshop's 8-bit CMYK inks and Lab samples into 8-bit sRGB triples, with the clamping and
 * curve helpers shared by both paths.
 */
#include "formats/images/PsdColours.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t ClampToByte(double v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

uint8_t InkToChannel(double ink, double k)
{
    // Ink and black add up as k + (1-k)·ink, and the channel is what is left, rounded: ink 0.5
    // with k 0 gives 127.5 + 0.5, floor 128.
    return ClampToByte(std::floor((1.0 - (k + (1.0 - k) * ink)) * 255.0 + 0.5));
}

double LabPivot(double f)
{
    const double cube = f * f * f;
    return cube > 0.008856 ? cube : (f - 16.0 / 116.0) / 7.787;
}

uint8_t LinearToSrgb(double v)
{
    const double curved = v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v;
    // Scaled by 256 and truncated, so a full intensity of 1.0 gives 256, which is clamped to 255.
    const double scaled = std::trunc(curved * 256.0);
    return ClampToByte(scaled);
}

} // namespace

double PsdInk(uint8_t sample)
{
    return 1.0 - sample / 256.0;
}

Rgb PsdInksToRgb(double c, double m, double y, double k)
{
    return {InkToChannel(c, k), InkToChannel(m, k), InkToChannel(y, k)};
}

Rgb PsdLabToRgb(uint8_t lSample, uint8_t aSample, uint8_t bSample)
{
    // L spans 0-100 over the byte, so a sample of 255 gives 99.6, truncated to 99; a and b are
    // centred on 128.
    const int l = static_cast<int>(lSample / (256.0 / 100.0));
    const int a = static_cast<int>(aSample / (256.0 / 256.0) - 128.0);
    const int b = static_cast<int>(bSample / (256.0 / 256.0) - 128.0);

    const double fy = (l + 16.0) / 116.0;
    const double fx = a / 500.0 + fy;
    const double fz = fy - b / 200.0;
    const double x = 95.047 * LabPivot(fx) / 100.0;
    const double yy = 100.0 * LabPivot(fy) / 100.0;
    const double z = 108.883 * LabPivot(fz) / 100.0;

    return {LinearToSrgb(3.2406 * x - 1.5372 * yy - 0.4986 * z),
            LinearToSrgb(-0.9689 * x + 1.8758 * yy + 0.0415 * z),
            LinearToSrgb(0.0557 * x - 0.2040 * yy + 1.0570 * z)};
}
