/*
 * Sizes and places the upright picture in the preview control. UprightSize swaps the sides for
 * quarter-turned orientations, FitSize shrinks the result into the box left inside the one-pixel
 * frame, and DisplayOrigin centres it.
 */
#include "ui/main/preview/windows/PictureFitting.h"

PictureSize FitSize(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight)
{
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return {};
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    const double boxRatio = static_cast<double>(boxWidth) / static_cast<double>(boxHeight);
    const bool wider = width > boxWidth;
    const bool taller = height > boxHeight;
    // Width limits when the picture is only wider, or is wider and taller with a relatively wider
    // shape. For example, 1000x200 in 800x600 becomes 800x160, while 4000x3000 in the same box has
    // equal ratios and goes by height, giving 800x600.
    if ((wider && taller && boxRatio < ratio) || (wider && !taller))
        return {boxWidth, static_cast<int64_t>(static_cast<double>(boxWidth) / ratio)};
    if (wider || taller)
        return {static_cast<int64_t>(static_cast<double>(boxHeight) * ratio), boxHeight};
    return {width, height};
}

PictureSize UprightSize(int64_t width, int64_t height, int orientation)
{
    if (orientation >= 5 && orientation <= 9)
        return {height, width};
    return {width, height};
}

PictureSize DisplaySize(int64_t width, int64_t height, int orientation, int64_t clientWidth,
                        int64_t clientHeight)
{
    const PictureSize upright = UprightSize(width, height, orientation);
    const PictureSize fitted = FitSize(upright.Width, upright.Height, clientWidth - 2, clientHeight - 2);
    if (fitted.Width <= 0 || fitted.Height <= 0)
        return {};
    return fitted;
}

PictureSize DisplayOrigin(PictureSize display, int64_t clientWidth, int64_t clientHeight)
{
    PictureSize origin{1, 1};
    if (display.Width < clientWidth - 2)
        origin.Width = (clientWidth - 2 - display.Width) / 2;
    if (display.Height < clientHeight - 2)
        origin.Height = (clientHeight - 2 - display.Height) / 2;
    return origin;
}
