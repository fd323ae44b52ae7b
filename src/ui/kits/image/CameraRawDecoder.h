#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

// A camera-raw file developed by LibRaw at half size (a preview needs no more).
bool DecodeCameraRaw(const uint8_t* data, size_t size, QImage& picture);
