#pragma once

#include <cstdint>

// The picture kit's format codes, as the picture preview chooses them by extension.
enum class PictureFormat : int32_t {
    Bmp = 1,
    Gif = 2,
    Jpeg = 3,
    Png = 4,
    Ico = 5,
    Tiff = 6,
    Tga = 7,
    Pcx = 8,
    Wbmp = 9,
    Wmf = 10,
    Jp2 = 11,
    Jpc = 12,
    Pgx = 13,
    Pnm = 14,
    Ras = 15,
    CameraRaw = 19,
};
