#pragma once

#include <cstdint>

// The picture preview's geometry, free of widgets: how large the upright picture is shown in the
// control and where.
struct PictureSize
{
    int64_t Width = 0;
    int64_t Height = 0;
    bool operator==(const PictureSize&) const = default;
};

// Keeps the aspect ratio and never enlarges; results truncated toward zero.
PictureSize FitSize(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight);
// The picture's size once turned upright: orientations 5 to 9 swap the sides.
PictureSize UprightSize(int64_t width, int64_t height, int orientation);
// The box inside a control of the given client size (1 pixel of frame on each side), and the display
// size of a picture in it; empty (0 x 0) when the box or the result has no area.
PictureSize DisplaySize(int64_t width, int64_t height, int orientation, int64_t clientWidth,
                        int64_t clientHeight);
// Top-left corner of the display picture in the control: centred, at least (1, 1).
PictureSize DisplayOrigin(PictureSize display, int64_t clientWidth, int64_t clientHeight);
