/*
 * Draws a small flag icon for a language's English name. LanguageFlagIcon makes a transparent
 * 16x16 pixmap, clips painting to an 11-pixel-high strip centred vertically, lets DrawFlag paint
 * the pattern, then outlines the strip in grey. Names not listed get a plain grey fill.
 */
#include "ui/kits/LanguageFlags.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kSide = 16;
constexpr int kFlagHeight = 11;

// Three bands, across (horizontal) or down (vertical).
void DrawBands(QPainter& painter, const QRect& flag, bool vertical, QColor first, QColor second, QColor third)
{
    const QColor colors[] = {first, second, third};
    for (int band = 0; band < 3; ++band) {
        QRect part = flag;
        if (vertical) {
            // Band edges come from integer thirds of the width, so the bands tile with no gap: for
            // 16 pixels the left edges are 0, 5 and 10, and the right edges are 4, 9 and 15.
            part.setLeft(flag.left() + flag.width() * band / 3);
            part.setRight(flag.left() + flag.width() * (band + 1) / 3 - 1);
        } else {
            // Across an 11-pixel flag starting at row 2, the bands cover rows 2..4, 5..8 and
            // 9..12.
            part.setTop(flag.top() + flag.height() * band / 3);
            part.setBottom(flag.top() + flag.height() * (band + 1) / 3 - 1);
        }
        painter.fillRect(part, colors[band]);
    }
}

void DrawFlag(QPainter& painter, const QRect& flag, const std::wstring& name)
{
    if (name == L"German") {
        DrawBands(painter, flag, false, QColor(0, 0, 0), QColor(221, 0, 0), QColor(255, 206, 0));
    } else if (name == L"French") {
        DrawBands(painter, flag, true, QColor(0, 35, 149), Qt::white, QColor(237, 41, 57));
    } else if (name == L"Italian") {
        DrawBands(painter, flag, true, QColor(0, 146, 70), Qt::white, QColor(206, 43, 55));
    } else if (name == L"Russian") {
        DrawBands(painter, flag, false, Qt::white, QColor(0, 57, 166), QColor(213, 43, 30));
    } else if (name == L"Spanish") {
        DrawBands(painter, flag, false, QColor(170, 21, 27), QColor(241, 191, 0), QColor(170, 21, 27));
    } else if (name == L"Portuguese") {
        painter.fillRect(flag, QColor(218, 41, 28));
        // The left two-fifths, 6 of 16 pixels, takes the second colour; the disc of radius 2 is
        // centred on that boundary.
        painter.fillRect(QRect(flag.left(), flag.top(), flag.width() * 2 / 5, flag.height()),
                         QColor(4, 106, 56));
        painter.setBrush(QColor(255, 225, 0));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(flag.left() + flag.width() * 2 / 5, flag.center().y()), 2, 2);
    } else if (name == L"Turkish") {
        painter.fillRect(flag, QColor(227, 10, 23));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // A white disc, overlaid by an off-centre disc in the background colour, leaves a
        // crescent; the small white disc sits to its right.
        painter.drawEllipse(QPointF(flag.left() + 5.5, flag.center().y() + 0.5), 3.5, 3.5);
        painter.setBrush(QColor(227, 10, 23));
        painter.drawEllipse(QPointF(flag.left() + 6.5, flag.center().y() + 0.5), 2.8, 2.8);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(flag.left() + 10.5, flag.center().y() + 0.5), 1.3, 1.3);
    } else if (name == L"English") {
        painter.fillRect(flag, QColor(1, 33, 105));
        // The diagonals are drawn 3 pixels wide, then again 1 pixel wide in the other colour on
        // top.
        painter.setPen(QPen(Qt::white, 3));
        painter.drawLine(flag.topLeft(), flag.bottomRight());
        painter.drawLine(flag.bottomLeft(), flag.topRight());
        painter.setPen(QPen(QColor(200, 16, 46), 1));
        painter.drawLine(flag.topLeft(), flag.bottomRight());
        painter.drawLine(flag.bottomLeft(), flag.topRight());
        const QPoint centre = flag.center();
        // With the flag at (0,2) and 16x11, the centre is (7,7): the wide cross covers rows and
        // columns 5..9, and the narrow one 6..8.
        painter.fillRect(QRect(flag.left(), centre.y() - 2, flag.width(), 5), Qt::white);
        painter.fillRect(QRect(centre.x() - 2, flag.top(), 5, flag.height()), Qt::white);
        painter.fillRect(QRect(flag.left(), centre.y() - 1, flag.width(), 3), QColor(200, 16, 46));
        painter.fillRect(QRect(centre.x() - 1, flag.top(), 3, flag.height()), QColor(200, 16, 46));
    } else {
        painter.fillRect(flag, QColor(190, 190, 190));
    }
}

} // namespace

QIcon LanguageFlagIcon(const std::wstring& englishName)
{
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRect flag(0, (kSide - kFlagHeight) / 2, kSide, kFlagHeight);
    // The clip keeps shapes such as the thick diagonals from spilling into the transparent margins
    // above and below the strip.
    painter.setClipRect(flag);
    DrawFlag(painter, flag, englishName);
    painter.setClipping(false);
    painter.setPen(QColor(90, 90, 90));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one puts the outline on the flag's last column and row instead of one pixel
    // past them.
    painter.drawRect(flag.adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}
