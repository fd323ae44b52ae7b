#pragma once

#include <QImage>

// Turns a picture upright by its EXIF orientation code: 2 mirror, 3 half turn, 4 flip, 5 flip then a
// quarter turn clockwise, 6 a quarter turn clockwise, 7 flip then a quarter turn counter-clockwise,
// 8 and 9 a quarter turn counter-clockwise; any other code leaves it as it is.
QImage TurnPicture(const QImage& picture, int orientation);
