// Fitting and turning pictures: pure geometry, then the turns on a picture whose pixels all differ.
#include <gtest/gtest.h>

#include <QImage>

#include "ui/main/preview/windows/PictureFitting.h"
#include "ui/main/preview/windows/PictureOrientation.h"

namespace {

struct FitCase
{
    int64_t width, height, boxWidth, boxHeight;
    PictureSize expected;
};

TEST(PictureFitting, FitSizeScalesDownOnlyAndKeepsTheRatio)
{
    const FitCase cases[] = {
        {3000, 4000, 598, 398, {298, 398}}, // both larger, box wider than the picture
        {4000, 3000, 598, 598, {598, 448}}, // both larger, box taller
        {1000, 100, 500, 400, {500, 50}},   // only wider
        {100, 1000, 500, 400, {40, 400}},   // only taller
        {200, 100, 500, 400, {200, 100}},   // smaller: never enlarged
        {500, 400, 500, 400, {500, 400}},   // exactly the box
        {10, 10, 0, 400, {0, 0}},           // a collapsed box shows nothing
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(FitSize(c.width, c.height, c.boxWidth, c.boxHeight), c.expected)
            << c.width << "x" << c.height << " in " << c.boxWidth << "x" << c.boxHeight;
}

TEST(PictureFitting, UprightPictureInAClientArea)
{
    // 4000 x 3000 turned by orientation 6 in a 600 x 400 client: upright 3000 x 4000, box 598 x 398.
    const PictureSize display = DisplaySize(4000, 3000, 6, 600, 400);
    EXPECT_EQ(display, (PictureSize{298, 398}));
    EXPECT_EQ(UprightSize(display.Width, display.Height, 6), (PictureSize{398, 298}));
    EXPECT_EQ(DisplayOrigin(display, 600, 400), (PictureSize{150, 1}));
    // A client narrower than its frame has no box: no picture, however large.
    EXPECT_EQ(DisplaySize(4000, 3000, 1, 1, 400), (PictureSize{0, 0}));
    EXPECT_EQ(DisplaySize(4000, 3000, 1, 600, 2), (PictureSize{0, 0}));
}

TEST(PictureOrientation, EachCodeTurnsTheCornersAsExifSays)
{
    // 3 x 2: a b c / d e f, every pixel its own colour.
    QImage picture(3, 2, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i)
        picture.setPixel(i % 3, i / 3, qRgb(i * 40, 0, 0));
    auto id = [](const QImage& image, int x, int y) { return qRed(image.pixel(x, y)) / 40; };
    struct Case
    {
        int orientation;
        QSize size;
        int topLeft, topRight, bottomLeft;
    };
    const Case cases[] = {
        {1, {3, 2}, 0, 2, 3}, {2, {3, 2}, 2, 0, 5}, {3, {3, 2}, 5, 3, 2}, {4, {3, 2}, 3, 5, 0},
        {5, {2, 3}, 0, 3, 2}, {6, {2, 3}, 3, 0, 5}, {7, {2, 3}, 5, 2, 3}, {8, {2, 3}, 2, 5, 0},
        {9, {2, 3}, 2, 5, 0}, {0, {3, 2}, 0, 2, 3},
    };
    for (const Case& c : cases) {
        const QImage turned = TurnPicture(picture, c.orientation);
        ASSERT_EQ(turned.size(), c.size) << c.orientation;
        EXPECT_EQ(id(turned, 0, 0), c.topLeft) << c.orientation;
        EXPECT_EQ(id(turned, turned.width() - 1, 0), c.topRight) << c.orientation;
        EXPECT_EQ(id(turned, 0, turned.height() - 1), c.bottomLeft) << c.orientation;
    }
}

} // namespace
