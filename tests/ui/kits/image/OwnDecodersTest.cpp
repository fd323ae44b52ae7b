// The kit's own decoders (PCX, Sun raster, PGX) over hand-laid files, whole, truncated and hostile.
#include <gtest/gtest.h>

#include <string>

#include "ui/kits/image/PictureBytes.h"
#include "ui/kits/image/PictureDecoder.h"

using namespace picture_bytes;

namespace {

QImage Decode(const std::vector<uint8_t>& bytes, PictureFormat format)
{
    QImage picture;
    if (!DecodePicture(bytes.data(), bytes.size(), format, {}, picture))
        return {};
    return picture;
}

std::vector<uint8_t> PcxHeader(uint16_t width, uint16_t height, uint8_t bits, uint8_t planes,
                               uint16_t bytesPerLine)
{
    std::vector<uint8_t> pcx(128, 0);
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = bits;
    PutLe16(pcx, 8, static_cast<uint16_t>(width - 1));
    PutLe16(pcx, 10, static_cast<uint16_t>(height - 1));
    pcx[65] = planes;
    PutLe16(pcx, 66, bytesPerLine);
    return pcx;
}

TEST(PcxDecoder, PalettedRunLengthPictureUsesTheTrailingPalette)
{
    // 4 x 2, 8 bits: row 0 is a run of four index-1 pixels, row 1 literal 2, 0, 2, 0.
    std::vector<uint8_t> pcx = PcxHeader(4, 2, 8, 1, 4);
    pcx.insert(pcx.end(), {0xC4, 1, 2, 0, 2, 0});
    pcx.push_back(0x0C);
    std::vector<uint8_t> palette(768, 0);
    palette[3] = 255;     // index 1 red
    palette[6 + 2] = 255; // index 2 blue
    pcx.insert(pcx.end(), palette.begin(), palette.end());
    const QImage picture = Decode(pcx, PictureFormat::Pcx);
    ASSERT_EQ(picture.size(), QSize(4, 2));
    EXPECT_EQ(picture.pixel(3, 0), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 0, 0));
}

TEST(PcxDecoder, TrueColourPlanesAndOneBitPictures)
{
    std::vector<uint8_t> colour = PcxHeader(2, 1, 8, 3, 2);
    colour.insert(colour.end(), {10, 20, 30, 40, 50, 60}); // red plane, green plane, blue plane
    const QImage fromColour = Decode(colour, PictureFormat::Pcx);
    ASSERT_EQ(fromColour.size(), QSize(2, 1));
    EXPECT_EQ(fromColour.pixel(1, 0), qRgb(20, 40, 60));

    std::vector<uint8_t> mono = PcxHeader(8, 1, 1, 1, 2);
    mono.insert(mono.end(), {0x81, 0}); // first and last pixel white
    const QImage fromMono = Decode(mono, PictureFormat::Pcx);
    ASSERT_EQ(fromMono.size(), QSize(8, 1));
    EXPECT_EQ(fromMono.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(fromMono.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(PcxDecoder, RefusesHostileAndTruncatedFiles)
{
    std::vector<uint8_t> huge = PcxHeader(65535, 65535, 8, 3, 65535);
    huge.resize(huge.size() + 1024, 0xC1);
    EXPECT_TRUE(Decode(huge, PictureFormat::Pcx).isNull());
    std::vector<uint8_t> wideLines = PcxHeader(4, 4, 8, 1, 60000); // lines far longer than the pixels
    wideLines.resize(wideLines.size() + 1024, 0);
    EXPECT_TRUE(Decode(wideLines, PictureFormat::Pcx).isNull());
    std::vector<uint8_t> truncated = PcxHeader(16, 16, 8, 3, 16);
    truncated.insert(truncated.end(), 20, 0x11);
    EXPECT_TRUE(Decode(truncated, PictureFormat::Pcx).isNull());
    std::vector<uint8_t> noPalette = PcxHeader(1, 1, 8, 1, 2);
    noPalette.insert(noPalette.end(), {1, 0});
    EXPECT_TRUE(Decode(noPalette, PictureFormat::Pcx).isNull());
}

std::vector<uint8_t> RasHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t type,
                               uint32_t mapLength)
{
    std::vector<uint8_t> ras;
    for (const uint32_t value : {0x59A66A95u, width, height, depth, 0u, type, mapLength ? 1u : 0u, mapLength})
        AppendBe32(ras, value);
    return ras;
}

TEST(SunRasterDecoder, TrueColourRowsArePaddedAndStoredBlueFirst)
{
    std::vector<uint8_t> ras = RasHeader(1, 2, 24, 1, 0);
    ras.insert(ras.end(), {10, 20, 30, 0, 40, 50, 60, 0}); // each 3-byte row padded to 4
    const QImage picture = Decode(ras, PictureFormat::Ras);
    ASSERT_EQ(picture.size(), QSize(1, 2));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_EQ(picture.pixel(0, 1), qRgb(60, 50, 40));
}

TEST(SunRasterDecoder, ByteEncodedPictureWithColourMap)
{
    // Two colours: 0 green, 1 blue; 4 x 1 pixels "1 1 1 0x80-literal"? no: three 1s then a 0.
    std::vector<uint8_t> ras = RasHeader(4, 1, 8, 2, 6);
    ras.insert(ras.end(), {0, 0, 255, 0, 0, 255}); // reds, greens, blues
    ras.insert(ras.end(), {0x80, 2, 1, 0});        // 1 repeated three times, then 0
    const QImage picture = Decode(ras, PictureFormat::Ras);
    ASSERT_EQ(picture.size(), QSize(4, 1));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(3, 0), qRgb(0, 255, 0));
}

TEST(SunRasterDecoder, RefusesHostileAndTruncatedFiles)
{
    std::vector<uint8_t> huge = RasHeader(65535, 65535, 32, 2, 0);
    huge.insert(huge.end(), 4096, 0x80);
    EXPECT_TRUE(Decode(huge, PictureFormat::Ras).isNull());
    std::vector<uint8_t> truncated = RasHeader(16, 16, 24, 1, 0);
    truncated.insert(truncated.end(), 100, 1);
    EXPECT_TRUE(Decode(truncated, PictureFormat::Ras).isNull());
    std::vector<uint8_t> mapPastEnd = RasHeader(1, 1, 8, 1, 0x7FFFFFFF);
    mapPastEnd.insert(mapPastEnd.end(), 8, 0);
    EXPECT_TRUE(Decode(mapPastEnd, PictureFormat::Ras).isNull());
}

std::vector<uint8_t> Pgx(const std::string& header, const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
}

TEST(PgxDecoder, EightSixteenBitAndSignedSamplesScaleToGrey)
{
    const QImage eight = Decode(Pgx("PG ML +8 2 1\n", {0, 255}), PictureFormat::Pgx);
    ASSERT_EQ(eight.size(), QSize(2, 1));
    EXPECT_EQ(qGray(eight.pixel(1, 0)), 255);
    const QImage sixteen = Decode(Pgx("PG LM 16 2 1\n", {0xFF, 0xFF, 0x00, 0x80}), PictureFormat::Pgx);
    ASSERT_EQ(sixteen.size(), QSize(2, 1));
    EXPECT_EQ(qGray(sixteen.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(sixteen.pixel(1, 0)), 127);
    // Signed 8-bit: -128 is black, 127 white.
    const QImage signedSamples = Decode(Pgx("PG ML -8 2 1\n", {0x80, 0x7F}), PictureFormat::Pgx);
    ASSERT_EQ(signedSamples.size(), QSize(2, 1));
    EXPECT_EQ(qGray(signedSamples.pixel(0, 0)), 0);
    EXPECT_EQ(qGray(signedSamples.pixel(1, 0)), 255);
}

TEST(PgxDecoder, RefusesHostileAndDamagedHeaders)
{
    for (const char* header : {"PG ML +8 65535 65535\n", "PG XX +8 1 1\n", "PG ML +40 1 1\n", "PG ML +8 1\n",
                               "PG ML +8 99999999999 1\n", "PG ML +8 4 4\n"})
        EXPECT_TRUE(Decode(Pgx(header, {1, 2, 3}), PictureFormat::Pgx).isNull()) << header;
}

} // namespace
