// The picture window on a page: fitted, centred, framed, refitted on resize without decoding again.
#include <gtest/gtest.h>

#include "ui/kits/image/LargePictures.h"
#include "ui/kits/image/PictureBytes.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/windows/PreviewWindowImages.h"

using namespace picture_bytes;
using preview_fixtures::PageWith;

namespace {

TEST(PictureWindow, ShowsTheUprightPictureFittedAndCentredInItsFrame)
{
    // A stored 400 x 300 turned by orientation 6 is upright 300 x 400.
    PageWith shown(PreviewKind::Images, JpegWithOrientation(Gradient(400, 300), 6), L"JPG");
    ASSERT_EQ(shown.result, 0);
    CMyBitmap* bitmap = shown.As<CPreviewWindowImages>()->Bitmap();
    // The bitmap control fills the 600 x 400 page. Its fitting box is 598 x 398, one pixel short
    // on each side.
    ASSERT_EQ(bitmap->size(), QSize(600, 400));
    // Upright 300 x 400 in a 598 x 398 box: 298 x 398.
    EXPECT_EQ(bitmap->DisplayBitmap().size(), QSize(298, 398));
    // grab paints the control as it would appear, so frame, background and picture pixels can be
    // read back.
    const QImage frame = bitmap->grab().toImage();
    EXPECT_EQ(frame.pixelColor(0, 0), QColor(0x55, 0x55, 0x55));
    EXPECT_EQ(frame.pixelColor(5, 5), QColor(0xEE, 0xEE, 0xEE));
    // The picture starts at x 150, the origin DisplayOrigin gives for 298 wide in 600, so x 149 is
    // the black line drawn round it.
    EXPECT_EQ(frame.pixelColor(149, 200), QColor(Qt::black)) << "the picture's own frame at x - 1";
    // The source's top-left (red 0, green 0) turned clockwise lands at the top right.
    const QColor topRight = frame.pixelColor(150 + 297, 2);
    // The bound of 40 allows for JPEG error in a corner whose red and green were both 0.
    EXPECT_LT(topRight.green(), 40);
    EXPECT_LT(topRight.red(), 40);
}

TEST(PictureWindow, SmallPicturesAreNeverEnlargedAndResizeRefitsTheKeptPicture)
{
    PageWith shown(PreviewKind::Images, Encode(Gradient(400, 300), "png"), L"png");
    ASSERT_EQ(shown.result, 0);
    CMyBitmap* bitmap = shown.As<CPreviewWindowImages>()->Bitmap();
    // An 800 x 600 box holds 400 x 300 whole, so the picture keeps its own size.
    shown.page.resize(802, 602);
    EXPECT_EQ(bitmap->DisplayBitmap().size(), QSize(400, 300));
    // cacheKey identifies the decoded QImage. The same key after the next resize shows that only
    // the shown copy was remade.
    const qint64 decoded = bitmap->Picture().Image.cacheKey();
    shown.page.resize(202, 202);
    // A 202 x 202 page leaves a 200 x 200 box, where 400 x 300 fits as 200 x 150.
    EXPECT_EQ(bitmap->DisplayBitmap().size(), QSize(200, 150));
    EXPECT_EQ(bitmap->Picture().Image.cacheKey(), decoded) << "not decoded again";
    shown.page.resize(1, 1);
    EXPECT_TRUE(bitmap->DisplayBitmap().isNull()) << "a collapsed control shows no picture";
}

TEST(PictureWindow, PictureTooLargeToDecodeIsShownAsTheTextSayingSo)
{
    const std::filesystem::path folder = LargePictures(128);
    PageWith shown(PreviewKind::Images, preview_fixtures::ReadBytes(folder / "jpeg2000-flat-8192.j2k"),
                   L"j2k");
    // The page reports 0 although nothing decoded, because it keeps the control to explain why.
    ASSERT_EQ(shown.result, 0) << "the page stays to say why nothing is shown";
    CMyBitmap* bitmap = shown.As<CPreviewWindowImages>()->Bitmap();
    EXPECT_TRUE(bitmap->SaysTooLarge());
    EXPECT_TRUE(bitmap->DisplayBitmap().isNull());
    const QImage look = bitmap->grab().toImage();
    int written = 0;
    // This counts pixels along row 200 that differ from the 0xEE background, that is, the painted
    // text.
    for (int x = 100; x < 500; ++x)
        written += look.pixelColor(x, 200) != QColor(0xEE, 0xEE, 0xEE) ? 1 : 0;
    EXPECT_GT(written, 10) << "the line is painted across the middle";
    // The next picture shows again.
    EXPECT_EQ(bitmap->LoadFromMemory(nullptr, 0, L"png"), -2);
    EXPECT_FALSE(bitmap->SaysTooLarge());
}

TEST(PictureWindow, UndecodableDataOrForeignExtensionLeavesThePageEmpty)
{
    for (const wchar_t* extension : {L"png", L"arw"}) {
        // Undecodable PNG bytes and the arw extension both leave the page with -2. The loader
        // itself gives -1 for arw.
        PageWith shown(PreviewKind::Images, std::vector<uint8_t>(64, 0x33), extension);
        EXPECT_EQ(shown.result, -2) << extension;
        EXPECT_EQ(shown.page.Window(), nullptr);
        EXPECT_EQ(shown.Children(), 0);
    }
}

} // namespace
