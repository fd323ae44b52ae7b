#pragma once

// Writes what a window shows into a PNG that outlives the test run, for a person to look
// at: window-pictures/<name>.png in the build folder (the scale factor is part of the picture, QT_SCALE_FACTOR=2 for
// 200 %). Returns the file's path, empty when it could not be written.

#include <QString>

#include <filesystem>

class QWidget;

std::filesystem::path SaveWindowPicture(QWidget& window, const QString& name);
