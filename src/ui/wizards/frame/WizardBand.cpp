/*
 * Lays out the top picture band from its fixed piece widths, then paints the three SVG pieces at
 * those places.
 */
#include "ui/wizards/frame/WizardBand.h"

#include <QPainter>
#include <QSvgRenderer>

WizardBandLayout ComputeWizardBand(int clientWidth)
{
    WizardBandLayout band;
    const int gap = clientWidth - WizardBandLayout::kLeftWidth - WizardBandLayout::kRightWidth;
    // The gap is filled with whole pieces, rounded up: a client width of 600 leaves 178 pixels, so
    // three pieces.
    const int pieces =
        gap > 0 ? (gap + WizardBandLayout::kMiddleWidth - 1) / WizardBandLayout::kMiddleWidth : 0;
    for (int i = 0; i < pieces; ++i) {
        band.MiddleX.push_back(WizardBandLayout::kLeftWidth - 1 + i * WizardBandLayout::kMiddleWidth);
    }
    // Painted last at the right edge, the right end covers any overhang: at 600 the middle pieces
    // end at 576, and the right end starts at 521.
    band.RightX = clientWidth - WizardBandLayout::kRightWidth;
    return band;
}

void PaintWizardBand(QPainter& painter, int clientWidth)
{
    static QSvgRenderer left(QStringLiteral(":/wizard/band-left.svg"));
    static QSvgRenderer middle(QStringLiteral(":/wizard/band-middle.svg"));
    static QSvgRenderer right(QStringLiteral(":/wizard/band-right.svg"));
    const WizardBandLayout band = ComputeWizardBand(clientWidth);
    const int height = WizardBandLayout::kHeight;
    left.render(&painter, QRectF(0, 0, WizardBandLayout::kLeftWidth, height));
    for (int x : band.MiddleX)
        middle.render(&painter, QRectF(x, 0, WizardBandLayout::kMiddleWidth, height));
    right.render(&painter, QRectF(band.RightX, 0, WizardBandLayout::kRightWidth, height));
}
