/*
 * Applies an EXIF orientation to a decoded picture with mirror and rotation steps. Qt's mirrored
 * takes (horizontal, vertical) flags, and a positive rotate angle turns clockwise on screen
 * because y grows downward.
 */
#include "ui/main/preview/windows/PictureOrientation.h"

#include <QTransform>

namespace {

QImage Rotated(const QImage& picture, qreal degreesClockwise)
{
    return picture.transformed(QTransform().rotate(degreesClockwise));
}

} // namespace

QImage TurnPicture(const QImage& picture, int orientation)
{
    switch (orientation) {
    case 2:
        return picture.mirrored(true, false);
    case 3:
        return picture.mirrored(true, true);
    case 4:
        return picture.mirrored(false, true);
    case 5:
        return Rotated(picture.mirrored(false, true), 90);
    case 6:
        return Rotated(picture, 90);
    case 7:
        return Rotated(picture.mirrored(false, true), -90);
    case 8:
    case 9:
        return Rotated(picture, -90);
    default:
        return picture;
    }
}
