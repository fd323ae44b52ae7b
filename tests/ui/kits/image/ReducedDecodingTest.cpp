// Pictures larger than they are shown decode reduced: at about the size shown, never below it, and
// still the same picture; one that cannot be decoded within the preview's memory is said to be too
// large.
#include <gtest/gtest.h>

#include <zlib.h>

#include <QImageWriter>

#include <cmath>
#include <filesystem>

#include "support/Files.h"
#include "ui/kits/image/Jpeg2000Writer.h"
#include "ui/kits/image/LargePictures.h"
#include "ui/kits/image/PictureBytes.h"
#include "ui/kits/image/PictureDecoder.h"
#include "ui/kits/image/PictureReduction.h"

using namespace picture_bytes;

namespace {

std::vector<uint8_t> LargePicture(const char* name)
{
    return ondrevo::test::FileData(LargePictures(1024) / name);
}

QImage Decode(const std::vector<uint8_t>& bytes, PictureFormat format, QSize hint, bool* tooLarge = nullptr)
{
    QImage picture;
    if (!DecodePicture(bytes.data(), bytes.size(), format, hint, picture, tooLarge))
        return {};
    return picture;
}

TEST(ReducedRows, AveragesEachBoxTheLastOnesNarrower)
{
    // 5 x 3 reduced by 2: boxes of 2 x 2, 1 x 2, 2 x 1 and 1 x 1 pixels.
    QImage picture(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, qRgb(x * 40, y * 100, 10 * (x + y)));
    const QImage reduced = ReducePicture(picture, 2);
    ASSERT_EQ(reduced.size(), QSize(3, 2));
    EXPECT_EQ(reduced.pixel(0, 0), qRgb(20, 50, 10)); // (0+40)/2, (0+100)/2, (0+10+10+20)/4
    EXPECT_EQ(reduced.pixel(2, 0), qRgb(160, 50, 45));
    EXPECT_EQ(reduced.pixel(1, 1), qRgb(100, 200, 45));
    EXPECT_EQ(reduced.pixel(2, 1), qRgb(160, 200, 60));
    EXPECT_EQ(ReducePicture(picture, 1).cacheKey(), picture.cacheKey()) << "factor 1 keeps the picture";

    // Transparency is averaged premultiplied: half a box of opaque white over nothing is half white.
    QImage clear(2, 1, QImage::Format_ARGB32);
    clear.setPixel(0, 0, qRgba(255, 255, 255, 255));
    clear.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage half = ReducePicture(clear, 2).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(half.pixel(0, 0), qRgba(255, 255, 255, 128));
}

TEST(ReducedRows, FactorKeepsThePictureAtLeastAsLargeAsItIsShown)
{
    using picture_reduction::Factor;
    EXPECT_EQ(Factor(8192, 8192, QSize(800, 600)), 13u);
    EXPECT_EQ(Factor(32768, 2048, QSize(800, 600)), 40u) << "a panorama is shown by its width";
    EXPECT_EQ(Factor(2048, 32768, QSize(800, 600)), 54u);
    EXPECT_EQ(Factor(700, 500, QSize(800, 600)), 1u);
    EXPECT_EQ(Factor(8192, 8192, QSize()), 1u) << "no hint, full size";
}

struct LargeCase
{
    const char* file;
    PictureFormat format;
    QSize reduced;
    QRgb colour;
};

// 1024 x 1024 shown in 256 x 256: every decoder gives 256 x 256 (the wide one 4096 x 256: 256 x 16).
TEST(ReducedDecoding, LargePicturesDecodeAtTheSizeShownWithTheirColour)
{
    const QRgb blue = qRgb(40, 90, 200);
    const QRgb grey = qRgb(128, 128, 128);
    const QRgb black = qRgb(0, 0, 0);
    for (const LargeCase& c : {
             LargeCase{"jpeg2000-3c.j2k", PictureFormat::Jp2, {256, 256}, grey},
             LargeCase{"jpeg2000-1c.j2k", PictureFormat::Jpc, {256, 256}, grey},
             LargeCase{"jpeg2000-wide.j2k", PictureFormat::Jp2, {256, 16}, grey},
             LargeCase{"jpeg2000-flat.j2k", PictureFormat::Jp2, {256, 256}, grey},
             LargeCase{"tiff-rgb-deflate.tif", PictureFormat::Tiff, {256, 256}, blue},
             LargeCase{"bmp-rle8.bmp", PictureFormat::Bmp, {256, 256}, blue},
             LargeCase{"png-rgb.png", PictureFormat::Png, {256, 256}, blue},
             LargeCase{"gif-lzw.gif", PictureFormat::Gif, {256, 256}, blue},
             LargeCase{"pcx-rle.pcx", PictureFormat::Pcx, {256, 256}, blue},
             LargeCase{"ras-rle.ras", PictureFormat::Ras, {256, 256}, blue},
             LargeCase{"tga.tga", PictureFormat::Tga, {256, 256}, blue},
             LargeCase{"pbm-1bit.pbm", PictureFormat::Pnm, {256, 256}, black},
             LargeCase{"wbmp.wbmp", PictureFormat::Wbmp, {256, 256}, black},
             LargeCase{"ico-png.ico", PictureFormat::Ico, {256, 256}, blue},
         }) {
        SCOPED_TRACE(c.file);
        const QImage picture = Decode(LargePicture(c.file), c.format, QSize(256, 256));
        ASSERT_EQ(picture.size(), c.reduced);
        const QRgb middle = picture.pixel(picture.width() / 2, picture.height() / 2);
        EXPECT_NEAR(qRed(middle), qRed(c.colour), 2);
        EXPECT_NEAR(qGreen(middle), qGreen(c.colour), 2);
        EXPECT_NEAR(qBlue(middle), qBlue(c.colour), 2);
    }
}

void AppendChunk(std::vector<uint8_t>& png, const char* kind, const std::vector<uint8_t>& body)
{
    AppendBe32(png, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> chunk(kind, kind + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    png.insert(png.end(), chunk.begin(), chunk.end());
    AppendBe32(png, static_cast<uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size()))));
}

// A PNG declaring 8192 x 8192 pixels of 16-bit RGBA (512 MiB once decoded), with a little image data.
std::vector<uint8_t> DeepPng()
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    AppendBe32(header, 8192);
    AppendBe32(header, 8192);
    header.insert(header.end(), {16, 6, 0, 0, 0});
    AppendChunk(png, "IHDR", header);
    std::vector<uint8_t> packed(256);
    uLongf packedSize = packed.size();
    const std::vector<uint8_t> zeros(100, 0);
    compress(packed.data(), &packedSize, zeros.data(), zeros.size());
    packed.resize(packedSize);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    return png;
}

// A small progressive JPEG whose frame header is made to declare 8192 x 8192 pixels, every component
// at full resolution (4:4:4) or the first at twice the others' (4:2:0).
std::vector<uint8_t> ProgressiveJpeg(bool fullColour)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(Gradient(64, 64)));
    std::vector<uint8_t> jpeg(bytes.begin(), bytes.end());
    for (size_t at = 2; at + 19 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC2) {
            uint8_t* frame = jpeg.data() + at + 4;
            frame[1] = frame[3] = 0x20; // 8192 high and wide
            frame[2] = frame[4] = 0;
            frame[7] = fullColour ? 0x11 : 0x22;
            return jpeg;
        }
    }
    ADD_FAILURE() << "no progressive frame header";
    return jpeg;
}

// The first directory of an RGB TIFF of width x height pixels in strips of the given rows; the strip
// data itself is left out.
std::vector<uint8_t> TiffDirectory(uint32_t width, uint32_t height, uint32_t rowsPerStrip)
{
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        for (const uint32_t field : {uint32_t{tag} | uint32_t{type} << 16, count, value})
            for (int shift = 0; shift < 32; shift += 8)
                tiff.push_back(static_cast<uint8_t>(field >> shift));
    };
    const uint32_t depths = 8 + 2 + 9 * 12 + 4;
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, depths);
    entry(259, 3, 1, 8); // deflated
    entry(262, 3, 1, 2);
    entry(273, 4, 1, depths + 6);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, rowsPerStrip);
    entry(279, 4, 1, 16);
    tiff.insert(tiff.end(), {0, 0, 0, 0, 8, 0, 8, 0, 8, 0});
    tiff.resize(tiff.size() + 16, 0);
    return tiff;
}

TEST(ReducedDecoding, PicturesThatCannotBeDecodedWithinMemoryAreSaidToBeTooLarge)
{
    // No wavelet levels to leave out: 8192 x 8192 x 3 samples of 32 bits.
    bool tooLarge = false;
    EXPECT_TRUE(
        Decode(LargePicture("jpeg2000-flat-8192.j2k"), PictureFormat::Jp2, {800, 600}, &tooLarge).isNull());
    EXPECT_TRUE(tooLarge);
    // 16-bit RGBA 8192 x 8192 shown whole, by Qt's reader: past its allocation limit. (Shown smaller
    // it decodes row by row: RowDecodingTest.)
    tooLarge = false;
    EXPECT_TRUE(Decode(DeepPng(), PictureFormat::Png, {}, &tooLarge).isNull());
    EXPECT_TRUE(tooLarge);
    // libjpeg keeps a progressive JPEG's coefficients whole: 384 MiB for 64 Mpx of 4:4:4 colour.
    tooLarge = false;
    EXPECT_TRUE(Decode(ProgressiveJpeg(true), PictureFormat::Jpeg, {800, 600}, &tooLarge).isNull());
    EXPECT_TRUE(tooLarge);
    // One deflated strip of 8192 x 8192 RGB: libtiff's 192 MiB strip beside the 256 MiB picture.
    tooLarge = false;
    EXPECT_TRUE(Decode(TiffDirectory(8192, 8192, 8192), PictureFormat::Tiff, {800, 600}, &tooLarge).isNull());
    EXPECT_TRUE(tooLarge);
    // Damaged data is not "too large".
    EXPECT_TRUE(Decode(std::vector<uint8_t>(4096, 0x5A), PictureFormat::Png, {800, 600}, &tooLarge).isNull());
    EXPECT_FALSE(tooLarge);
}

// Mean and largest difference of two pictures of one size, over the colour channels.
std::pair<double, int> Difference(const QImage& a, const QImage& b)
{
    double total = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                total += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return {total / (3.0 * a.width() * a.height()), largest};
}

// A photograph-like picture that is not square and tells up from down and left from right: gradients,
// a dark block in the top-left quarter, fine stripes at the bottom.
QImage Scene(int width, int height)
{
    QImage image = Gradient(width, height);
    for (int y = height / 8; y < height / 3; ++y)
        for (int x = width / 10; x < width / 4; ++x)
            image.setPixel(x, y, qRgb(20, 30, 40));
    for (int y = height * 7 / 8; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x / 3) % 2 == 0)
                image.setPixel(x, y, qRgb(250, 250, 250));
    return image;
}

TEST(ReducedDecoding, ShownPictureIsTodaysFullDecodeScaledDown)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        PictureFormat format;
    };
    const QImage scene = Scene(960, 640);
    const Case cases[] = {
        {"png", Encode(scene, "png"), PictureFormat::Png},
        {"bmp", Encode(scene, "bmp"), PictureFormat::Bmp},
        {"tiff", Encode(scene, "tiff"), PictureFormat::Tiff},
        {"ppm", Encode(scene, "ppm"), PictureFormat::Pnm},
        {"jpeg", Encode(scene, "jpeg", 95), PictureFormat::Jpeg},
        {"jp2", jpeg2000_writer::Encode(scene, false), PictureFormat::Jp2},
        {"grey png", Encode(scene.convertToFormat(QImage::Format_Grayscale8), "png"), PictureFormat::Png},
    };
    // Shown 240 x 160 in a box of that size: the reduced decode is a quarter of each side.
    const QSize shown(240, 160);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage full = Decode(c.bytes, c.format, {});
        const QImage reduced = Decode(c.bytes, c.format, shown);
        ASSERT_EQ(full.size(), scene.size());
        ASSERT_EQ(reduced.size(), shown) << "decoded at the size shown";
        const QImage today = full.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage now = reduced.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // JPEG 2000 leaves out its finest wavelet levels, whose low-pass is not quite a box average:
        // the fine stripes come out a little otherwise.
        const bool wavelet = c.format == PictureFormat::Jp2;
        EXPECT_LT(Difference(today, now).first, wavelet ? 6.0 : 2.0);
        const QRect aboveStripes(0, 0, shown.width(), shown.height() * 7 / 8 - 2);
        const auto [mean, largest] = Difference(today.copy(aboveStripes), now.copy(aboveStripes));
        EXPECT_LT(mean, 1.5);
        EXPECT_LT(largest, 40);
        // The dark block stays top left.
        EXPECT_LT(qGray(now.pixel(40, 35)) + 40, qGray(now.pixel(200, 35)));
        EXPECT_LT(qGray(now.pixel(40, 35)) + 40, qGray(now.pixel(40, 120)));
    }
}

} // namespace
