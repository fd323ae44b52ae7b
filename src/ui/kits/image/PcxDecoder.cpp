/*
 * Decodes a PCX file into a QImage and reduces it row by row for the decode hint. The 128-byte
 * header is checked and its pixel layout is classified as 24/32-bit planes, a single paletted
 * plane or 1-bit planar colour. LineUnpacker then expands the RLE data one scanline at a time, and
 * each scanline is converted to colours and passed to CReducedRows. Data that ends before the last
 * row fails the whole decode.
 */
#include "ui/kits/image/PcxDecoder.h"

#include <algorithm>
#include <vector>

#include "ui/kits/image/ByteFields.h"
#include "ui/kits/image/PictureLimits.h"
#include "ui/kits/image/PictureReduction.h"

namespace {

// The image data always begins right after the fixed 128-byte header.
constexpr size_t kHeaderBytes = 128;
constexpr size_t kPaletteBytes = 768;

// Unpacks the RLE stream one scanline at a time; a run may go on into the next scanline.
class LineUnpacker
{
public:
    LineUnpacker(const uint8_t* data, size_t size, bool encoded) : data_(data), size_(size), encoded_(encoded)
    {
    }

    // False when the data ends first.
    bool Next(std::vector<uint8_t>& line)
    {
        // Fills the whole line, taking from a pending run first.
        size_t out = 0;
        while (out < line.size()) {
            if (count_ == 0) {
                if (in_ >= size_)
                    return false;
                value_ = data_[in_++];
                count_ = 1;
                // A byte with its top two bits set is a run: the low six bits give the count and
                // the next byte is the value. A count of 0 fills nothing, and the next byte is
                // read.
                if (encoded_ && (value_ & 0xC0) == 0xC0) {
                    if (in_ >= size_)
                        return false;
                    count_ = value_ & 0x3F;
                    value_ = data_[in_++];
                }
            }
            // A run longer than the line keeps its remainder in count_ for the next call.
            const size_t taken = std::min(count_, line.size() - out);
            std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(out), taken, value_);
            out += taken;
            count_ -= taken;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    bool encoded_;
    // Reading starts right after the header.
    size_t in_ = kHeaderBytes;
    size_t count_ = 0;
    uint8_t value_ = 0;
};

QRgb PaletteColour(const uint8_t* palette, unsigned index)
{
    // The palette holds three bytes per entry, red, green and blue.
    return qRgb(palette[index * 3], palette[index * 3 + 1], palette[index * 3 + 2]);
}

} // namespace

bool DecodePcx(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture)
{
    using namespace byte_fields;
    // Byte 2 is the encoding: 1 is RLE and 0 is stored as is.
    if (!data || size <= kHeaderBytes || data[0] != 0x0A || data[2] > 1)
        return false;
    // Bits per pixel are at byte 3 and planes at byte 65; the window corners are at bytes 4 to 11,
    // and the bytes per plane line at byte 66.
    const unsigned bits = data[3];
    const unsigned planes = data[65];
    const uint16_t xMin = U16Le(data + 4), yMin = U16Le(data + 6);
    const uint16_t xMax = U16Le(data + 8), yMax = U16Le(data + 10);
    const size_t bytesPerLine = U16Le(data + 66);
    if (xMax < xMin || yMax < yMin)
        return false;
    // The corners are inclusive: xMin 0 and xMax 639 give 640 columns.
    const uint32_t width = uint32_t{xMax} - xMin + 1u;
    const uint32_t height = uint32_t{yMax} - yMin + 1u;
    if (!picture_limits::IsAllowedSize(width, height))
        return false;
    const bool trueColour = bits == 8 && (planes == 3 || planes == 4);
    const bool paletted = planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
    const bool planar = bits == 1 && planes >= 2 && planes <= 4;
    if (!trueColour && !paletted && !planar)
        return false;
    // A line holds the plane's pixels, padded by a few bytes at most.
    const uint64_t packedBytes = (uint64_t{width} * bits + 7) / 8;
    if (bytesPerLine < packedBytes || bytesPerLine > packedBytes + 16)
        return false;
    // The scanlines cannot be longer than the data that holds them, however they are packed.
    const size_t lineBytes = bytesPerLine * planes;
    // One RLE pair yields at most 63 bytes, so no more than 63 line bytes can come from each data
    // byte.
    if (uint64_t{lineBytes} * height > uint64_t{size} * 63)
        return false;

    // The 256-colour palette follows the image data, after a 0x0C byte; 16 colours sit in the header.
    const uint8_t* palette = data + 16;
    if (paletted && bits == 8) {
        // The 0x0C byte sits just before the last 768 bytes.
        if (size < kHeaderBytes + kPaletteBytes + 1 || data[size - kPaletteBytes - 1] != 0x0C)
            return false;
        palette = data + size - kPaletteBytes;
    }

    CReducedRows rows;
    if (!rows.Start(width, height, picture_reduction::Factor(width, height, decodeHint), false))
        return false;
    LineUnpacker unpacker(data, size, data[2] == 1);
    std::vector<uint8_t> line(lineBytes);
    std::vector<QRgb> row(width);
    for (uint32_t y = 0; y < height; ++y) {
        if (!unpacker.Next(line))
            return false;
        for (uint32_t x = 0; x < width; ++x) {
            if (trueColour) {
                // Red, green and blue are consecutive planes in the line; a fourth plane is read
                // but not shown.
                row[x] = qRgb(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]);
            } else if (planar) {
                unsigned index = 0;
                for (unsigned p = 0; p < planes; ++p)
                    index |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1u) << p;
                row[x] = PaletteColour(palette, index);
            } else if (bits == 8) {
                row[x] = PaletteColour(palette, line[x]);
            } else {
                const unsigned perByte = 8 / bits;
                // For 2 bits, four pixels share a byte, so x = 5 reads bits at shift 8 - 2 * 2 =
                // 4.
                const unsigned shift = 8 - bits * (x % perByte + 1);
                const unsigned index = (line[x / perByte] >> shift) & ((1u << bits) - 1);
                // One-bit pictures are black and white whatever the header palette says.
                row[x] =
                    bits == 1 ? (index ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) : PaletteColour(palette, index);
            }
        }
        rows.AddRow(row.data());
    }
    picture = rows.Finish();
    return !picture.isNull();
}
