#pragma once

#include <vector>

class QPainter;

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

// Paints the band's pictures across the top of a wizard of that client width.
void PaintWizardBand(QPainter& painter, int clientWidth);
