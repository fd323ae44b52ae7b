#pragma once

#include <vector>

// The picture band across the top of the search wizard: a left end, a middle piece repeated as
// often as the width needs (each one pixel into the one before it), and a right end.
struct WizardBandLayout
{
    static constexpr int kLeftWidth = 343;
    static constexpr int kMiddleWidth = 78;
    static constexpr int kRightWidth = 79;
    static constexpr int kHeight = 56;

    std::vector<int> MiddleX; // left edges of the middle pieces
    int RightX = 0;
};

WizardBandLayout ComputeWizardBand(int clientWidth);
