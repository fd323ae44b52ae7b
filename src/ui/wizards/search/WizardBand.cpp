/*
 * Tiles the band by rounding the gap between the ends up to whole 78-pixel middle pieces, the
 * first set one pixel into the left end; a width of 600 gives pieces at 342, 420 and 498.
 */
#include "ui/wizards/search/WizardBand.h"

WizardBandLayout ComputeWizardBand(int clientWidth)
{
    WizardBandLayout band;
    const int gap = clientWidth - WizardBandLayout::kLeftWidth - WizardBandLayout::kRightWidth;
    const int pieces =
        gap > 0 ? (gap + WizardBandLayout::kMiddleWidth - 1) / WizardBandLayout::kMiddleWidth : 0;
    for (int i = 0; i < pieces; ++i) {
        band.MiddleX.push_back(WizardBandLayout::kLeftWidth - 1 + i * WizardBandLayout::kMiddleWidth);
    }
    band.RightX = clientWidth - WizardBandLayout::kRightWidth;
    return band;
}
