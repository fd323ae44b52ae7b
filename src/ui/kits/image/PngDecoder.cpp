#include "ui/kits/image/PngDecoder.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "ui/kits/image/PictureLimits.h"
#include "ui/kits/image/PictureReduction.h"

namespace {

// The bytes libpng reads from; readingEnd once the image data is done.
struct PngSource
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool readingEnd = false;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    const size_t left = source->size - source->at;
    if (source->readingEnd && left < 4 && length == 4) {
        // Some writers leave out the end chunk's CRC; Qt's reader takes such pictures, and so does
        // this one.
        static const uint8_t kEndCrc[4] = {0xAE, 0x42, 0x60, 0x82};
        std::memcpy(out, kEndCrc, 4);
        source->at = source->size;
        return;
    }
    if (length > left)
        png_error(png, "the data ends");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

// libpng's errors jump back to ReadPng; nothing is printed.
void PngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarned(png_structp, png_const_charp) {}

// What ReadPng fills; made before it, since an error jumps out of libpng past any local of ReadPng.
struct PngWork
{
    std::vector<uint8_t> bytes; // one row as libpng gives it: 8-bit RGBA
    std::vector<QRgb> pixels;
    CReducedRows rows;
    CReducedPixels passes;
};

inline QRgb PixelAt(const uint8_t* rgba, bool alpha)
{
    return alpha ? qPremultiply(qRgba(rgba[0], rgba[1], rgba[2], rgba[3])) : qRgb(rgba[0], rgba[1], rgba[2]);
}

// Only plain values live here: libpng's errors longjmp back to the setjmp below.
bool ReadPng(png_structp png, png_infop info, PngSource& source, QSize decodeHint, PngWork& work,
             QImage& picture)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (!picture_limits::IsAllowedSize(width, height))
        return false;
    // As Qt's reader: a palette, grey below 8 bits and a tRNS colour expanded, 16 bits scaled to 8
    // (Qt keeps 16 bits until the picture is converted for showing), no gamma, no background.
    const bool alpha =
        (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4)
        return false;
    work.bytes.assign(size_t{width} * 4, 0);
    work.pixels.resize(width);
    const uint32_t factor = picture_reduction::Factor(width, height, decodeHint);
    if (passes == 1) {
        if (!work.rows.Start(width, height, factor, alpha))
            return false;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, work.bytes.data(), nullptr);
            for (png_uint_32 x = 0; x < width; ++x)
                work.pixels[x] = PixelAt(work.bytes.data() + size_t{x} * 4, alpha);
            work.rows.AddRow(work.pixels.data());
        }
    } else {
        // Each pass fills its own grid of the row; the rest of the row keeps the earlier passes' bytes.
        if (!work.passes.Start(width, height, factor, alpha))
            return false;
        for (int pass = 0; pass < passes; ++pass) {
            const uint32_t first = PNG_PASS_START_COL(pass);
            const uint32_t step = PNG_PASS_COL_OFFSET(pass);
            const uint32_t columns = PNG_PASS_COLS(width, pass);
            for (png_uint_32 y = 0; y < height; ++y) {
                png_read_row(png, work.bytes.data(), nullptr);
                if (columns == 0 || !PNG_ROW_IN_INTERLACE_PASS(y, pass))
                    continue;
                for (uint32_t i = 0; i < columns; ++i)
                    work.pixels[i] =
                        PixelAt(work.bytes.data() + (size_t{first} + size_t{i} * step) * 4, alpha);
                work.passes.AddPixels(y, first, step, work.pixels.data(), columns);
            }
        }
    }
    // The chunks after the image data are read as Qt's reader reads them: one it refuses fails here too.
    source.readingEnd = true;
    png_read_end(png, nullptr);
    picture = passes == 1 ? work.rows.Finish() : work.passes.Finish();
    return true;
}

} // namespace

bool DecodePngReduced(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture)
{
    picture = QImage();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngWarned);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // As Qt's reader: pictures whose deflate stream claims too small a window still decode.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    PngSource source;
    source.data = data;
    source.size = size;
    png_set_read_fn(png, &source, ReadPngBytes);
    PngWork work;
    const bool read = ReadPng(png, info, source, decodeHint, work, picture);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!read)
        picture = QImage();
    return read && !picture.isNull();
}
