#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QSize>

// Converts dialog-template units to pixels for a font, so a window laid out in the classic
// template grid grows with the font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.
class DialogUnits
{
public:
    DialogUnits(int baseWidth, int baseHeight) : m_baseWidth(baseWidth), m_baseHeight(baseHeight) {}
    explicit DialogUnits(const QFontMetrics& metrics);

    int X(int units) const { return (units * m_baseWidth + 2) / 4; }
    int Y(int units) const { return (units * m_baseHeight + 4) / 8; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }
    QRect Rect(int x, int y, int width, int height) const { return {X(x), Y(y), X(width), Y(height)}; }

private:
    int m_baseWidth;
    int m_baseHeight;
};
