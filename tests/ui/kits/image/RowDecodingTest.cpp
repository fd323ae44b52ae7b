// Large PNG and GIF pictures decode row by row into their reduced picture: the picture is the one
// Qt's reader decoded whole and then reduced (colours, transparency, palettes, grey, 16 bits,
// interlacing, a GIF's screen and first frame), within a step of rounding.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>

#include "ui/kits/image/GifDecoder.h"
#include "ui/kits/image/PictureBytes.h"
#include "ui/kits/image/PictureDecoder.h"
#include "ui/kits/image/PictureReduction.h"
#include "ui/kits/image/PngDecoder.h"

namespace {

// ---- PNG pictures written by libpng, every colour type, depth and interlacing --------------------

struct PngSpec
{
    const char* name;
    // A libpng colour type passed straight to png_set_IHDR. Its PNG_COLOR_MASK_ALPHA bit makes
    // WritePng treat the last channel as alpha.
    int colourType;
    // Bits per sample: 1, 2, 4, 8 or 16 in the specs below. 16 is written most significant byte
    // first; lower depths are packed several to a byte.
    int depth;
    bool interlaced = false;
    bool transparentColour = false; // a tRNS chunk: a colour key, or alphas of the first palette entries
};

// libpng's write callback. The io pointer is the output vector given to png_set_write_fn, so each
// chunk libpng emits is appended in order.
void AppendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The flush callback does nothing, as the bytes are already in memory.
void Flush(png_structp) {}

// A sample value of the given depth at (x, y) for channel c: gradients, a dark block top left,
// stripes, so that a wrong colour, place or turn shows.
uint32_t Sample(int x, int y, int c, int depth, int width, int height)
{
    // top is the largest sample of the depth: 255 for 8 bits, 3 for 2 bits, 65535 for 16.
    const uint32_t top = (1u << depth) - 1;
    // For 203 x 157 the bounds are exclusive, so the dark block spans x 21 to 49 and y 20 to 51.
    if (x > width / 10 && x < width / 4 && y > height / 8 && y < height / 3)
        return top / 8;
    // Rows below 137 (for a height of 157) get full-value stripes three columns wide.
    if (y > height * 7 / 8 && (x / 3) % 2 == 0)
        return top;
    // Channel 0 ramps along x, channel 1 along y, and others along the diagonal. For example, x
    // 202 of width 203 gives 202 * 255 / 202 = 255, so each ramp reaches top at the far edge.
    const uint64_t along = c == 0 ? x : c == 1 ? y : (x + y) / 2;
    const uint64_t span = c == 0 ? width : c == 1 ? height : (width + height) / 2;
    // The divisor is at least 1, so a span of one pixel doesn't divide by zero.
    return static_cast<uint32_t>(along * top / std::max<uint64_t>(span - 1, 1));
}

std::vector<uint8_t> WritePng(const PngSpec& spec, int width, int height)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any write error. The test is marked failed and an empty vector is
    // returned.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not write " << spec.name;
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendBytes, Flush);
    // Adam7 when interlaced, otherwise rows in order.
    png_set_IHDR(png, info, width, height, spec.depth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Palette pictures get a full table of 2^depth entries, e.g. 16 for depth 4. Other types get
    // none, and entries of 0 turns off the palette and tRNS steps below.
    const int entries = spec.colourType == PNG_COLOR_TYPE_PALETTE ? 1 << spec.depth : 0;
    std::vector<png_color> palette(entries);
    std::vector<png_byte> alphas(entries);
    for (int i = 0; i < entries; ++i) {
        // entries - 1 is at least 1 because depth is at least 1. Red ramps over the table and
        // green and blue follow other patterns, so neighbouring indices differ in colour.
        palette[i] = {static_cast<png_byte>(i * 255 / (entries - 1)),
                      static_cast<png_byte>(255 - i * 7 % 256), static_cast<png_byte>(i * 40 % 256)};
        // Alphas vary per entry, but only the first half are written to tRNS below.
        alphas[i] = static_cast<png_byte>(i * 97 % 256);
    }
    if (entries > 0)
        png_set_PLTE(png, info, palette.data(), entries);
    // The colour key is the colour Sample gives pixel (0, 0) in each channel, so at least that
    // pixel matches it. Grey and red both use channel 0.
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>(Sample(0, 0, 0, spec.depth, width, height));
    key.red = key.gray;
    key.green = static_cast<png_uint_16>(Sample(0, 0, 1, spec.depth, width, height));
    key.blue = static_cast<png_uint_16>(Sample(0, 0, 2, spec.depth, width, height));
    // tRNS takes the palette alphas of the first entries / 2 entries (e.g. 8 of 16), or the colour
    // key for types without a palette.
    if (spec.transparentColour)
        png_set_tRNS(png, info, entries > 0 ? alphas.data() : nullptr, entries > 0 ? entries / 2 : 0,
                     entries > 0 ? nullptr : &key);
    png_write_info(png, info);

    // The channel count includes alpha: 4 for RGBA, 2 for grey with alpha, 1 for a palette.
    const int channels = png_get_channels(png, info);
    // Bits are rounded up to bytes. For example, 203 pixels of one 2-bit channel are 406 bits, so
    // (406 + 7) / 8 = 51 bytes.
    const size_t rowBytes = (size_t{static_cast<size_t>(width)} * channels * spec.depth + 7) / 8;
    // Rows start zeroed because lower depths are ORed into place bit by bit.
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(rowBytes, 0));
    std::vector<png_bytep> pointers(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // An alpha channel is the last: let it vary, fully clear to fully opaque.
                const bool alphaChannel = (spec.colourType & PNG_COLOR_MASK_ALPHA) && c == channels - 1;
                // With x and y swapped, alpha ramps down the picture rather than across, and its
                // dark block is transposed.
                uint32_t value = alphaChannel ? Sample(y, x, 0, spec.depth, height, width)
                                              : Sample(x, y, c, spec.depth, width, height);
                // Palette pictures store indices, not samples: bands 5 pixels wide and 7 rows high
                // cycling through the table.
                if (entries > 0)
                    value = (x / 5 + y / 7) % entries;
                // bit is the sample's first bit within the row.
                const size_t bit = (size_t{static_cast<size_t>(x)} * channels + c) * spec.depth;
                if (spec.depth == 16) {
                    // 16-bit samples go most significant byte first, as PNG stores them.
                    rows[y][bit / 8] = static_cast<png_byte>(value >> 8);
                    rows[y][bit / 8 + 1] = static_cast<png_byte>(value);
                } else {
                    // Lower depths pack from the high bit down. At depth 2, pixel x 1 starts at
                    // bit 2 and is shifted left by 8 - 2 - 2 = 4.
                    rows[y][bit / 8] |= static_cast<png_byte>(value << (8 - spec.depth - bit % 8));
                }
            }
        }
        // png_write_image takes one pointer per full row and runs the interlace passes itself.
        pointers[y] = rows[y].data();
    }
    png_write_image(png, pointers.data());
    // Only IEND follows the image data, so the last chunk before IEND is an IDAT. The damage test
    // below relies on that.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Both pictures premultiplied; the largest difference of any channel, alpha included.
int LargestDifference(const QImage& a, const QImage& b)
{
    // Premultiplying makes each fully clear pixel's colour zero in both pictures, so colour hidden
    // under transparency doesn't count.
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    // Sizes come from p alone, so callers assert that the sizes are equal first.
    for (int y = 0; y < p.height(); ++y) {
        const auto* r = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                largest =
                    std::max(largest, std::abs(int((r[x] >> shift) & 0xFF) - int((s[x] >> shift) & 0xFF)));
    }
    return largest;
}

// Today's picture: Qt's reader decodes whole (no hint), then the whole picture is reduced.
QImage QtWholeThenReduced(const std::vector<uint8_t>& bytes, PictureFormat format, QSize hint)
{
    QImage full;
    // The empty hint asks for the whole picture. A failed decode yields a null image, which the
    // tests assert against.
    if (!DecodePicture(bytes.data(), bytes.size(), format, {}, full))
        return {};
    // The reduction factor is chosen from the full size and the hint.
    return ReducePicture(full, picture_reduction::Factor(full.width(), full.height(), hint));
}

TEST(PngRows, EveryKindOfPngIsTheSamePictureAsQtsWholeDecodeReduced)
{
    const PngSpec specs[] = {
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8},
        {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rgb 8, colour key", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16},
        {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 2, colour key", PNG_COLOR_TYPE_GRAY, 2, false, true},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
        {"grey 8, colour key", PNG_COLOR_TYPE_GRAY, 8, false, true},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
        {"grey 16, colour key", PNG_COLOR_TYPE_GRAY, 16, false, true},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
        {"palette 8, alphas", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"interlaced rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
        {"interlaced rgb 16", PNG_COLOR_TYPE_RGB, 16, true},
        {"interlaced grey 2", PNG_COLOR_TYPE_GRAY, 2, true},
        {"interlaced palette 4, alphas", PNG_COLOR_TYPE_PALETTE, 4, true, true},
    };
    // 203 x 157 shown in 50 x 50: reduced by 4, to 51 x 40, the last boxes narrower; and whole.
    for (const QSize hint : {QSize(50, 50), QSize(13, 11), QSize()}) {
        for (const PngSpec& spec : specs) {
            SCOPED_TRACE(std::string(spec.name) + " in " + std::to_string(hint.width()));
            // Each spec is written afresh for every hint. 203 x 157 is odd both ways, so the last
            // reduction boxes are partial.
            const std::vector<uint8_t> bytes = WritePng(spec, 203, 157);
            // today is the reference picture; now is the row-by-row decode under test.
            const QImage today = QtWholeThenReduced(bytes, PictureFormat::Png, hint);
            QImage now;
            ASSERT_TRUE(DecodePngReduced(bytes.data(), bytes.size(), hint, now));
            ASSERT_FALSE(today.isNull());
            ASSERT_EQ(now.size(), today.size());
            EXPECT_EQ(now.hasAlphaChannel(), today.hasAlphaChannel());
            // Qt keeps 16 bits until it converts for showing; the rows are scaled to 8 bits first.
            EXPECT_LE(LargestDifference(now, today), spec.depth == 16 ? 1 : 0);
        }
    }
}

TEST(PngRows, DamagedPngIsRefusedAsQtRefusesIt)
{
    const std::vector<uint8_t> bytes = WritePng({"rgb 8", PNG_COLOR_TYPE_RGB, 8}, 203, 157);
    QImage picture;
    // Cut inside the image data.
    EXPECT_FALSE(DecodePngReduced(bytes.data(), bytes.size() / 2, QSize(50, 50), picture));
    EXPECT_TRUE(picture.isNull());
    // A damaged image-data CRC.
    std::vector<uint8_t> damaged = bytes;
    // The last 12 bytes are the empty IEND chunk (length, type, CRC), so size - 16 is the first
    // byte of the last IDAT's CRC.
    damaged[damaged.size() - 16] ^= 0x55;
    EXPECT_FALSE(DecodePngReduced(damaged.data(), damaged.size(), QSize(50, 50), picture));
    // The end chunk's CRC left out, as some writers do: taken, as Qt takes it.
    std::vector<uint8_t> noEndCrc(bytes.begin(), bytes.end() - 4);
    EXPECT_TRUE(DecodePngReduced(noEndCrc.data(), noEndCrc.size(), QSize(50, 50), picture));
    // Not a PNG, and a size above the caps (40000 pixels wide).
    EXPECT_FALSE(DecodePngReduced(damaged.data() + 1, damaged.size() - 1, QSize(50, 50), picture));
    std::vector<uint8_t> wide = bytes;
    // Bytes 16 to 19 are IHDR's big-endian width: they follow the 8-byte signature and the chunk's
    // length and type.
    wide[16] = 0;
    wide[17] = 0;
    wide[18] = 0x9C;
    wide[19] = 0x40;
    EXPECT_FALSE(DecodePngReduced(wide.data(), wide.size(), QSize(50, 50), picture));
}

// A 16-bit RGBA PNG of 5800 x 5800 pixels (257 MiB decoded whole, past Qt's allocation limit), one
// colour a row band; the rows deflated as they are made.
std::vector<uint8_t> DeepPng(int side)
{
    // The PNG signature.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends length, type, body and a CRC over type and body, as PNG lays out a chunk.
    auto chunk = [&](const char* kind, const std::vector<uint8_t>& body) {
        picture_bytes::AppendBe32(png, static_cast<uint32_t>(body.size()));
        const size_t start = png.size();
        png.insert(png.end(), kind, kind + 4);
        png.insert(png.end(), body.begin(), body.end());
        picture_bytes::AppendBe32(
            png, static_cast<uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
    };
    std::vector<uint8_t> header;
    picture_bytes::AppendBe32(header, side);
    picture_bytes::AppendBe32(header, side);
    // Depth 16 and colour type 6 (RGBA), then default compression and filter, and no interlacing.
    header.insert(header.end(), {16, 6, 0, 0, 0});
    chunk("IHDR", header);
    z_stream stream{};
    // The fastest deflate level keeps building 5800 rows quick.
    deflateInit(&stream, 1);
    // Deflate output passes through a 1 MiB buffer, and each nonempty fill becomes its own IDAT
    // chunk.
    std::vector<uint8_t> packed(1 << 20);
    // Each row is a filter byte, left 0 (no filter), then 8 bytes per pixel.
    std::vector<uint8_t> row(1 + size_t{static_cast<size_t>(side)} * 8);
    // The extra pass at y == side feeds no row and only finishes the stream.
    for (int y = 0; y <= side; ++y) {
        if (y < side) {
            // Blue at the top half, red below; opaque.
            const bool top = y < side / 2;
            for (int x = 0; x < side; ++x) {
                uint8_t* p = row.data() + 1 + size_t{static_cast<size_t>(x)} * 8;
                // Each 16-bit sample repeats its byte, so it scales down to exactly that 8-bit
                // value, e.g. 0x1010 to 0x10.
                p[0] = p[1] = top ? 0x10 : 0xF0;
                p[2] = p[3] = 0x20;
                p[4] = p[5] = top ? 0xE0 : 0x30;
                p[6] = p[7] = 0xFF;
            }
            stream.next_in = row.data();
            stream.avail_in = static_cast<uInt>(row.size());
        }
        int result = Z_OK;
        // Loops while deflate fills the whole buffer, since more output may be waiting. On the
        // final pass it also loops until Z_STREAM_END.
        do {
            stream.next_out = packed.data();
            stream.avail_out = static_cast<uInt>(packed.size());
            result = deflate(&stream, y < side ? Z_NO_FLUSH : Z_FINISH);
            const std::vector<uint8_t> part(packed.data(),
                                            packed.data() + (packed.size() - stream.avail_out));
            // Calls with Z_NO_FLUSH often produce nothing, and empty parts make no chunk.
            if (!part.empty())
                chunk("IDAT", part);
        } while (stream.avail_out == 0 || (y == side && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    chunk("IEND", {});
    return png;
}

TEST(PngRows, LargePngQtCannotDecodeWithinItsLimitDecodesReduced)
{
    const std::vector<uint8_t> bytes = DeepPng(5800);
    QImage picture;
    // tooLarge starts true, so a successful decode must clear it.
    bool tooLarge = true;
    ASSERT_TRUE(
        DecodePicture(bytes.data(), bytes.size(), PictureFormat::Png, QSize(800, 600), picture, &tooLarge));
    EXPECT_FALSE(tooLarge);
    // ceil(5800 / 9) = 645 boxes.
    ASSERT_EQ(picture.size(), QSize(645, 645)) << "5800 / 9, the last box narrower";
    // Row 100 of 645 lies in the blue top half; the top half is rows below 2900 of the full
    // picture, about 322 reduced.
    EXPECT_EQ(picture.pixel(300, 100), qRgb(0x10, 0x20, 0xE0));
    EXPECT_EQ(picture.pixel(300, 600), qRgb(0xF0, 0x20, 0x30));
    // Shown whole (no hint) it is still past Qt's limit: too large, as before.
    EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size(), PictureFormat::Png, {}, picture, &tooLarge));
    EXPECT_TRUE(tooLarge);

    // The same PNG as an icon's only entry (whose directory says 256 x 256): decoded as that PNG.
    std::vector<uint8_t> icon = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
    // The entry's byte count, then its offset 22. That is the 14 bytes above plus these 8, where
    // the PNG begins.
    for (const uint32_t field : {static_cast<uint32_t>(bytes.size()), 22u})
        for (int shift = 0; shift < 32; shift += 8)
            icon.push_back(static_cast<uint8_t>(field >> shift));
    icon.insert(icon.end(), bytes.begin(), bytes.end());
    ASSERT_TRUE(
        DecodePicture(icon.data(), icon.size(), PictureFormat::Ico, QSize(800, 600), picture, &tooLarge));
    EXPECT_EQ(picture.size(), QSize(645, 645));
    EXPECT_EQ(picture.pixel(300, 600), qRgb(0xF0, 0x20, 0x30));
}

// ---- GIF pictures written by giflib -------------------------------------------------------------

struct GifSpec
{
    const char* name;
    int screenWidth;
    int screenHeight;
    // Frame position on the screen, in pixels.
    int left = 0;
    int top = 0;
    int width = 0; // 0: the screen's
    int height = 0;
    bool interlaced = false;
    int transparent = -1;      // the transparent index of a graphic control block, -1 for none
    bool localColours = false; // the frame has its own colour table
    bool secondFrame = false;  // an animation: a second frame follows that covers the first
    // Background colour index in the screen descriptor: 3 by default, and 200 in one case to go
    // past the 16-entry table.
    int background = 3;
};

// giflib's output callback. UserData is the vector given to EGifOpen, and returning length reports
// every byte as written.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Builds a 16-entry map. shift moves red and blue, so the global table (0) and a local one (100)
// give different colours for the same index.
ColorMapObject* Colours(int shift)
{
    ColorMapObject* map = GifMakeMapObject(16, nullptr);
    for (int i = 0; i < 16; ++i)
        map->Colors[i] = {static_cast<GifByteType>((i * 16 + shift) % 256),
                          static_cast<GifByteType>(255 - i * 13),
                          static_cast<GifByteType>(i * 5 + shift / 2)};
    return map;
}

std::vector<uint8_t> WriteGif(const GifSpec& spec)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
    // Graphic control extensions need the GIF89a version.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = Colours(0);
    // Colour resolution of 4 bits, matching the 16-entry table.
    EGifPutScreenDesc(gif, spec.screenWidth, spec.screenHeight, 4, spec.background, global);
    // A width or height of 0 takes the screen's.
    const int width = spec.width ? spec.width : spec.screenWidth;
    const int height = spec.height ? spec.height : spec.screenHeight;
    auto frame = [&](int transparent, ColorMapObject* local, int seed) {
        if (transparent >= 0) {
            // Graphic control block: packed flags of 1 set the transparent-index bit, then a zero
            // delay, then the index.
            const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        EGifPutImageDesc(gif, spec.left, spec.top, width, height, spec.interlaced, local);
        std::vector<GifPixelType> line(width);
        auto put = [&](int r) {
            for (int x = 0; x < width; ++x)
                line[x] = static_cast<GifPixelType>((x / 4 + r / 3 + seed) % 16);
            EGifPutLine(gif, line.data(), width);
        };
        if (!spec.interlaced) {
            for (int r = 0; r < height; ++r)
                put(r);
        } else {
            // Interlaced rows go in GIF's four passes: rows 0, 8, ...; then 4, 12, ...; then 2, 6,
            // ...; then the odd rows. Each row is put with its true row number, so the picture
            // matches the non-interlaced one. With 5 rows the order is 0, 4, 2, 1, 3.
            for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int r = first; r < height; r += step)
                    put(r);
        }
    };
    ColorMapObject* local = spec.localColours ? Colours(100) : nullptr;
    frame(spec.transparent, local, 0);
    // The second frame has no control block and no local table, and covers the same rectangle as
    // the first.
    if (spec.secondFrame)
        frame(-1, nullptr, 5);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(global);
    if (local)
        GifFreeMapObject(local);
    return out;
}

TEST(GifRows, FirstFrameIsTheSamePictureAsQtsWholeDecodeReduced)
{
    const GifSpec specs[] = {
        {"whole screen", 203, 157},
        {"interlaced", 203, 157, 0, 0, 0, 0, true},
        {"transparent colour", 203, 157, 0, 0, 0, 0, false, 5},
        {"frame inside the screen, background", 203, 157, 30, 20, 120, 90},
        {"frame inside the screen, transparent", 203, 157, 30, 20, 120, 90, false, 2},
        {"interlaced frame inside, transparent", 203, 157, 30, 20, 120, 90, true, 7},
        {"frame past the screen's edges", 203, 157, 150, 100, 120, 90},
        {"local colours", 203, 157, 0, 0, 0, 0, false, -1, true},
        {"animation: the first frame", 203, 157, 0, 0, 0, 0, false, 4, false, true},
        {"background past the table", 203, 157, 40, 40, 50, 50, false, -1, false, false, 200},
        {"interlaced, 5 rows", 203, 5, 0, 0, 0, 0, true},
    };
    // Hints of 50 x 50 and 7 x 7 reduce; the empty hint keeps the full size.
    for (const QSize hint : {QSize(50, 50), QSize(7, 7), QSize()}) {
        for (const GifSpec& spec : specs) {
            SCOPED_TRACE(std::string(spec.name) + " in " + std::to_string(hint.width()));
            const std::vector<uint8_t> bytes = WriteGif(spec);
            const QImage today = QtWholeThenReduced(bytes, PictureFormat::Gif, hint);
            QImage now;
            ASSERT_TRUE(DecodeGifReduced(bytes.data(), bytes.size(), hint, now));
            ASSERT_FALSE(today.isNull());
            ASSERT_EQ(now.size(), today.size());
            EXPECT_EQ(now.hasAlphaChannel(), today.hasAlphaChannel());
            // GIF colours are 8-bit, so unlike 16-bit PNGs the pictures must match exactly.
            EXPECT_EQ(LargestDifference(now, today), 0);
        }
    }
}

TEST(GifRows, CutGifShowsTheRowsThatCameAndGarbageIsRefused)
{
    const std::vector<uint8_t> bytes = WriteGif({"whole screen", 203, 157});
    QImage whole;
    ASSERT_TRUE(DecodeGifReduced(bytes.data(), bytes.size(), {}, whole));
    QImage cut;
    // Half the bytes: the top rows have arrived, the lower ones have not.
    ASSERT_TRUE(DecodeGifReduced(bytes.data(), bytes.size() / 2, {}, cut));
    ASSERT_EQ(cut.size(), whole.size());
    EXPECT_EQ(cut.pixel(100, 10), whole.pixel(100, 10)) << "the rows that came";
    EXPECT_EQ(cut.pixel(100, 150), qRgb(0, 0, 0)) << "the rest stays empty, as Qt leaves it";
    QImage picture;
    // 40 bytes end inside the 13-byte header and 48-byte global table, before any image data.
    EXPECT_FALSE(DecodeGifReduced(bytes.data(), 40, {}, picture)) << "no row";
    const std::vector<uint8_t> garbage(4096, 0x5A);
    EXPECT_FALSE(DecodeGifReduced(garbage.data(), garbage.size(), {}, picture));
    std::vector<uint8_t> huge = bytes; // a screen of 65535 x 65535
    // Bytes 6 to 9 are the screen's width and height, little-endian.
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    EXPECT_FALSE(DecodeGifReduced(huge.data(), huge.size(), QSize(50, 50), picture));
}

// ---- the box sums of pixels that come in any order ----------------------------------------------

TEST(ReducedPixels, PixelsInAnyOrderAverageAsRowsInOrderDo)
{
    // 23 x 17 with a factor of 3 leaves partial boxes at the right and bottom, since 23 = 7 * 3 +
    // 2 and 17 = 5 * 3 + 2.
    const QImage picture =
        picture_bytes::Gradient(23, 17).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    CReducedPixels pixels;
    // The same factor, 3, as the ReducePicture reference below.
    ASSERT_TRUE(pixels.Start(23, 17, 3, true));
    // Odd columns of every row first, then even ones, bottom row first.
    for (const uint32_t first : {1u, 0u}) {
        for (int y = 16; y >= 0; --y) {
            std::vector<QRgb> taken;
            for (int x = static_cast<int>(first); x < 23; x += 2)
                taken.push_back(picture.pixel(x, y));
            // Each call passes row y, the first column, a step of 2 between columns, and the taken
            // pixels with their count.
            pixels.AddPixels(y, first, 2, taken.data(), static_cast<uint32_t>(taken.size()));
        }
    }
    EXPECT_EQ(LargestDifference(pixels.Finish(), ReducePicture(picture, 3)), 0);
    EXPECT_FALSE(pixels.Start(8192, 8192, 5000, false)) << "a box too large for its sums";
}

} // namespace
