// The picture kit: every format decodes from memory, and hostile sizes are refused before any
// pixel buffer exists.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "ui/kits/image/ExifOrientation.h"
#include "ui/kits/image/Jpeg2000Writer.h"
#include "ui/kits/image/JpegSegments.h"
#include "ui/kits/image/PictureBytes.h"
#include "ui/kits/image/PictureDecoder.h"

using namespace picture_bytes;

namespace {

QImage Decode(const std::vector<uint8_t>& bytes, PictureFormat format, QSize hint = {})
{
    QImage picture;
    if (!DecodePicture(bytes.data(), bytes.size(), format, hint, picture))
        return {};
    return picture;
}

struct QtWritten
{
    const char* writer;
    PictureFormat format;
    bool lossy;
};

class QtWrittenPictures : public testing::TestWithParam<QtWritten>
{
};

TEST_P(QtWrittenPictures, DecodeAtTheirSizeWithTheirColours)
{
    const QImage source = Gradient(24, 16);
    const std::vector<uint8_t> bytes = Encode(source, GetParam().writer, 100);
    ASSERT_FALSE(bytes.empty());
    const QImage picture = Decode(bytes, GetParam().format);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), source.size());
    if (!GetParam().lossy) {
        EXPECT_EQ(picture.pixel(23, 0), source.pixel(23, 0));
        EXPECT_EQ(picture.pixel(0, 15), source.pixel(0, 15));
    } else {
        EXPECT_NEAR(qRed(picture.pixel(23, 8)), qRed(source.pixel(23, 8)), 24);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, QtWrittenPictures,
                         testing::Values(QtWritten{"png", PictureFormat::Png, false},
                                         QtWritten{"bmp", PictureFormat::Bmp, false},
                                         QtWritten{"jpeg", PictureFormat::Jpeg, true},
                                         QtWritten{"tiff", PictureFormat::Tiff, false},
                                         QtWritten{"ppm", PictureFormat::Pnm, false},
                                         QtWritten{"ico", PictureFormat::Ico, false}));

TEST(PictureDecoder, GreyAndBitmapPnmAndWbmpDecode)
{
    const QImage grey = Gradient(8, 8).convertToFormat(QImage::Format_Grayscale8);
    const QImage mono = Gradient(8, 8).convertToFormat(QImage::Format_Mono);
    EXPECT_EQ(Decode(Encode(grey, "pgm"), PictureFormat::Pnm).size(), QSize(8, 8));
    EXPECT_EQ(Decode(Encode(mono, "pbm"), PictureFormat::Pnm).size(), QSize(8, 8));
    EXPECT_EQ(Decode(Encode(mono, "wbmp"), PictureFormat::Wbmp).size(), QSize(8, 8));
}

TEST(PictureDecoder, HandMadeGifAndTgaDecode)
{
    // A 1 x 1 GIF of one red pixel.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0,  0,
                                      0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, ';'};
    const QImage fromGif = Decode(gif, PictureFormat::Gif);
    ASSERT_FALSE(fromGif.isNull());
    EXPECT_EQ(fromGif.pixel(0, 0), qRgb(255, 0, 0));
    // An uncompressed 2 x 1 true-colour TGA, bottom-up, blue-green-red pixels, with the version 2
    // footer.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 0, 0, 255, 255, 0, 0};
    tga.resize(tga.size() + 8, 0);
    for (const char c : std::string("TRUEVISION-XFILE."))
        tga.push_back(static_cast<uint8_t>(c));
    tga.push_back(0);
    const QImage fromTga = Decode(tga, PictureFormat::Tga);
    ASSERT_EQ(fromTga.size(), QSize(2, 1));
    EXPECT_EQ(fromTga.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(fromTga.pixel(1, 0), qRgb(0, 0, 255));
}

TEST(PictureDecoder, Jpeg2000FileAndCodestreamDecodeWhateverTheCodeSays)
{
    const QImage source = Gradient(64, 48);
    for (const bool codestream : {false, true}) {
        const std::vector<uint8_t> bytes = jpeg2000_writer::Encode(source, codestream);
        ASSERT_FALSE(bytes.empty());
        for (const PictureFormat format : {PictureFormat::Jp2, PictureFormat::Jpc}) {
            const QImage picture = Decode(bytes, format);
            ASSERT_EQ(picture.size(), source.size()) << codestream;
            EXPECT_EQ(picture.pixel(63, 47), source.pixel(63, 47));
        }
    }
}

TEST(PictureDecoder, LargeJpegDecodesScaledNeverBelowTheSizeShownInTheHint)
{
    // libjpeg scales by 1/2, 1/4 or 1/8; what is left is averaged.
    const std::vector<uint8_t> jpeg = Encode(Gradient(1600, 1200), "jpeg", 80);
    EXPECT_EQ(Decode(jpeg, PictureFormat::Jpeg, QSize(400, 300)).size(), QSize(400, 300));
    EXPECT_EQ(Decode(jpeg, PictureFormat::Jpeg, QSize(500, 300)).size(), QSize(400, 300))
        << "fitted by height";
    EXPECT_EQ(Decode(jpeg, PictureFormat::Jpeg, QSize(100, 100)).size(), QSize(100, 75)); // 1/8, then 1/2
    EXPECT_EQ(Decode(jpeg, PictureFormat::Jpeg).size(), QSize(1600, 1200));
    // A panorama is shown by its width, whatever its height.
    const std::vector<uint8_t> panorama = Encode(Gradient(3200, 400), "jpeg", 80);
    EXPECT_EQ(Decode(panorama, PictureFormat::Jpeg, QSize(800, 600)).size(), QSize(800, 100));
}

// A PNG whose header declares 65535 x 65535 pixels, with a valid header checksum.
std::vector<uint8_t> HugePngHeader()
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    AppendBe32(chunk, 65535);
    AppendBe32(chunk, 65535);
    chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
    const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
    png.insert(png.end(), chunk.begin(), chunk.end());
    AppendBe32(png, crc);
    png.resize(png.size() + 4096, 0);
    return png;
}

TEST(PictureDecoder, HostileAndDamagedDataIsRefused)
{
    EXPECT_TRUE(Decode(HugePngHeader(), PictureFormat::Png).isNull());
    std::vector<uint8_t> bmp = Encode(Gradient(4, 4), "bmp");
    bmp[18] = 0xFF; // declares 65535 x 65535
    bmp[19] = 0xFF;
    bmp[22] = 0xFF;
    bmp[23] = 0xFF;
    EXPECT_TRUE(Decode(bmp, PictureFormat::Bmp).isNull());
    std::vector<uint8_t> truncated = Encode(Gradient(32, 32), "png");
    truncated.resize(truncated.size() / 3);
    EXPECT_TRUE(Decode(truncated, PictureFormat::Png).isNull());
    const std::vector<uint8_t> noise(4096, 0x5A);
    for (const PictureFormat format : {PictureFormat::Jpeg, PictureFormat::Jp2, PictureFormat::Jpc,
                                       PictureFormat::CameraRaw, PictureFormat::Tiff, PictureFormat::Wmf})
        EXPECT_TRUE(Decode(noise, format).isNull()) << static_cast<int>(format);
}

TEST(ExifOrientation, ReadsTheTagInEitherByteOrder)
{
    const QImage image = Gradient(4, 4);
    int orientation = -1;
    for (const bool bigEndian : {false, true}) {
        const std::vector<uint8_t> jpeg = JpegWithOrientation(image, 6, bigEndian);
        ASSERT_TRUE(ReadExifOrientation(jpeg.data(), jpeg.size(), orientation));
        EXPECT_EQ(orientation, 6);
    }
    const std::vector<uint8_t> plain = Encode(image, "jpeg");
    EXPECT_FALSE(ReadExifOrientation(plain.data(), plain.size(), orientation));
    // A segment cut short by the data's end is not read.
    std::vector<uint8_t> cut = JpegWithOrientation(image, 3);
    cut.resize(20);
    EXPECT_FALSE(ReadExifOrientation(cut.data(), cut.size(), orientation));
}

// Marker and body size of every segment the walk gives.
std::vector<std::pair<int, size_t>> Segments(const std::vector<uint8_t>& jpeg)
{
    std::vector<std::pair<int, size_t>> found;
    CJpegSegments segments(jpeg.data(), jpeg.size());
    CJpegSegments::Segment segment;
    while (segments.Next(segment))
        found.emplace_back(segment.Marker, segment.BodySize);
    return found;
}

TEST(JpegSegments, WalksTheHeaderSegmentsUpToTheScan)
{
    using List = std::vector<std::pair<int, size_t>>;
    // Start of image, APP0 of 3 bytes, two fill bytes, a comment of 1, a frame of 2, the scan, a
    // segment after it.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 5, 1,    2,    3, 0xFF,
                                       0xFF, 0xFF, 0xFE, 0,    3, 9, 0xFF, 0xC2, 0, 4,
                                       7,    7,    0xFF, 0xDA, 0, 2, 0xFF, 0xE1, 0, 2};
    EXPECT_EQ(Segments(jpeg), (List{{0xE0, 3}, {0xFE, 1}, {0xC2, 2}}));
    // The end of the image ends it too.
    std::vector<uint8_t> ended = jpeg;
    ended[17] = 0xD9;
    EXPECT_EQ(Segments(ended), (List{{0xE0, 3}, {0xFE, 1}}));
    // A length past the data, a length below 2, a byte where a marker should be.
    for (const auto& [at, value] : {std::pair{19, 40}, {19, 1}, {16, 0x12}}) {
        std::vector<uint8_t> damaged = jpeg;
        damaged[at] = static_cast<uint8_t>(value);
        EXPECT_EQ(Segments(damaged), (List{{0xE0, 3}, {0xFE, 1}})) << at;
    }
    // Not a JPEG, and too short for one.
    EXPECT_TRUE(Segments(std::vector<uint8_t>(jpeg.begin() + 2, jpeg.end())).empty());
    EXPECT_TRUE(Segments({0xFF, 0xD8, 0xFF}).empty());
}

} // namespace
