/*
 * Reads a Sun raster picture: a 32-byte big-endian header, an optional colour map stored as all
 * reds, then all greens, then all blues, and then rows padded to 16 bits, either stored as they
 * are or packed by RowUnpacker. Each row is turned into opaque QRgb values and passed in order to
 * a CReducedRows, which gives the reduced picture at Finish. The header's sizes are checked
 * against the data before any pixel is read.
 */
#include "ui/kits/image/SunRasterDecoder.h"

#include <algorithm>
#include <vector>

#include "ui/kits/image/ByteFields.h"
#include "ui/kits/image/PictureLimits.h"
#include "ui/kits/image/PictureReduction.h"

namespace {

constexpr uint32_t kMagic = 0x59A66A95;
constexpr size_t kHeaderBytes = 32;
constexpr uint32_t kTypeByteEncoded = 2;
constexpr uint32_t kTypeRgb = 3;
constexpr uint32_t kMapRgb = 1;

// The byte-encoded type: 0x80 n v repeats v n + 1 times; 0x80 0 stands for one 0x80. Unpacked one
// row at a time; a run may go on into the next row.
class RowUnpacker
{
public:
    // Keeps no copy of the input, so in must outlive the unpacker; count_ and value_ carry a run
    // between calls, so rows must be asked for in order.
    RowUnpacker(const uint8_t* in, size_t inSize) : in_(in), inSize_(inSize) {}

    // False when the data ends first.
    bool Next(std::vector<uint8_t>& out)
    {
        size_t put = 0;
        while (put < out.size()) {
            if (count_ == 0 && !ReadRun())
                return false;
            // Example: a run of six 0x41 bytes with four bytes of the row left fills those four
            // and keeps two in count_.
            const size_t taken = std::min(count_, out.size() - put);
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(put), taken, value_);
            put += taken;
            count_ -= taken;
        }
        return true;
    }

private:
    bool ReadRun()
    {
        if (at_ >= inSize_)
            return false;
        value_ = in_[at_++];
        count_ = 1;
        if (value_ != 0x80)
            return true;
        if (at_ >= inSize_)
            return false;
        // Example: 0x80 0x03 0x41 gives four 0x41 bytes, while a lone 0x41 gives one.
        const unsigned count = in_[at_++];
        if (count == 0)
            return true; // one 0x80
        if (at_ >= inSize_)
            return false;
        value_ = in_[at_++];
        count_ = size_t{count} + 1;
        return true;
    }

    const uint8_t* in_;
    size_t inSize_;
    size_t at_ = 0;
    size_t count_ = 0;
    uint8_t value_ = 0;
};

} // namespace

bool DecodeSunRaster(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture)
{
    using byte_fields::U32Be;
    if (!data || size < kHeaderBytes || U32Be(data) != kMagic)
        return false;
    const uint32_t width = U32Be(data + 4);
    const uint32_t height = U32Be(data + 8);
    const uint32_t depth = U32Be(data + 12);
    const uint32_t type = U32Be(data + 20);
    const uint32_t mapType = U32Be(data + 24);
    const uint32_t mapLength = U32Be(data + 28);
    if (!picture_limits::IsAllowedSize(width, height) || type > kTypeRgb)
        return false;
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return false;
    // A map type of 0 may have no map bytes, and the map must fit after the header, which also
    // keeps pixelsAt within size.
    if (mapType > kMapRgb || (mapType == 0 && mapLength != 0) || mapLength > size - kHeaderBytes)
        return false;

    // Colour map: all reds, then all greens, then all blues.
    std::vector<QRgb> colours;
    if (mapType == kMapRgb) {
        const uint32_t count = mapLength / 3;
        const uint8_t* map = data + kHeaderBytes;
        // Example: a 768-byte map gives count 256, with reds at 0 to 255, greens at 256 to 511 and
        // blues at 512 to 767; bytes past a multiple of three are ignored, and no more than 256
        // colours are kept.
        for (uint32_t i = 0; i < count && i < 256; ++i)
            colours.push_back(qRgb(map[i], map[count + i], map[2 * count + i]));
    }

    // Rows are padded to 16 bits.
    const uint64_t rowBytes = ((uint64_t{width} * depth + 15) / 16) * 2;
    const size_t pixelsAt = kHeaderBytes + mapLength;
    const uint8_t* in = data + pixelsAt;
    const size_t inSize = size - pixelsAt;
    // Example: width 3 at depth 24 is 72 bits, rounded up to 80, so 10 bytes per row. Stored rows
    // must all be present, so every line pointer stays inside the data; for encoded rows the
    // factor 86 is 256 / 3 rounded up.
    const uint64_t total = rowBytes * height;
    // An encoded run of three bytes gives at most 256 bytes.
    if (total > (type == kTypeByteEncoded ? uint64_t{inSize} * 86 : uint64_t{inSize}))
        return false;
    CReducedRows rows;
    // Alpha is false because every pixel below is opaque.
    if (!rows.Start(width, height, picture_reduction::Factor(width, height, decodeHint), false))
        return false;
    RowUnpacker unpacker(in, inSize);
    std::vector<uint8_t> unpacked(type == kTypeByteEncoded ? rowBytes : 0);
    std::vector<QRgb> row(width);
    const bool rgbOrder = type == kTypeRgb;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = in + rowBytes * y;
        if (type == kTypeByteEncoded) {
            if (!unpacker.Next(unpacked))
                return false;
            line = unpacked.data();
        }
        for (uint32_t x = 0; x < width; ++x) {
            switch (depth) {
            case 1: {
                // Bits run from the most significant: x 9 reads bit 6 of byte 1. Without a
                // two-entry map, 1 is black and 0 is white.
                const unsigned bit = (line[x / 8] >> (7 - x % 8)) & 1u;
                if (colours.size() > bit)
                    row[x] = colours[bit];
                else
                    row[x] = bit ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
                break;
            }
            case 8:
                // An index the map does not cover is shown as that grey level.
                row[x] = line[x] < colours.size() ? colours[line[x]] : qRgb(line[x], line[x], line[x]);
                break;
            default: {
                // 24 bits: B G R (R G B for the RGB type); 32 bits: a pad byte first.
                const uint8_t* p = line + size_t{x} * (depth / 8) + (depth == 32 ? 1 : 0);
                row[x] = rgbOrder ? qRgb(p[0], p[1], p[2]) : qRgb(p[2], p[1], p[0]);
                break;
            }
            }
        }
        rows.AddRow(row.data());
    }
    picture = rows.Finish();
    return !picture.isNull();
}
