/*
 * Reads a PGX picture in two steps. First a HeaderCursor walks the text header: "PG", the byte
 * order, an optional sign, then depth, width and height. Once the declared size has been checked
 * against the caps and against the bytes that remain, each sample is read, scaled to 8 bits and
 * fed row by row into a CReducedRows. Only the reduced picture is ever held, and it comes back as
 * 8-bit greyscale.
 */
#include "ui/kits/image/PgxDecoder.h"

#include <cctype>
#include <vector>

#include "ui/kits/image/PictureLimits.h"
#include "ui/kits/image/PictureReduction.h"

namespace {

// A small cursor over the text header.
struct HeaderCursor
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    void SkipSpaces()
    {
        while (at < size && (data[at] == ' ' || data[at] == '\t'))
            ++at;
    }
    // Reads at most ten digits into a 64-bit value, so a ten-digit number above 4294967295 is
    // refused instead of wrapping. False when no digit follows the spaces.
    bool Number(uint32_t& value)
    {
        SkipSpaces();
        const size_t start = at;
        uint64_t number = 0;
        while (at < size && std::isdigit(data[at]) && at - start < 10)
            number = number * 10 + (data[at++] - '0');
        if (at == start || number > 0xFFFFFFFFu)
            return false;
        value = static_cast<uint32_t>(number);
        return true;
    }
};

} // namespace

bool DecodePgx(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture)
{
    if (!data || size < 8 || data[0] != 'P' || data[1] != 'G')
        return false;
    HeaderCursor cursor{data, size, 2};
    cursor.SkipSpaces();
    if (cursor.at + 2 > size)
        return false;
    bool bigEndian;
    if (data[cursor.at] == 'M' && data[cursor.at + 1] == 'L')
        bigEndian = true;
    else if (data[cursor.at] == 'L' && data[cursor.at + 1] == 'M')
        bigEndian = false;
    else
        return false;
    cursor.at += 2;
    cursor.SkipSpaces();
    bool isSigned = false;
    if (cursor.at < size && (data[cursor.at] == '+' || data[cursor.at] == '-'))
        isSigned = data[cursor.at++] == '-';
    uint32_t depth = 0, width = 0, height = 0;
    if (!cursor.Number(depth) || !cursor.Number(width) || !cursor.Number(height))
        return false;
    // The header ends with one line break (or white space).
    if (cursor.at >= size || !std::isspace(data[cursor.at]))
        return false;
    ++cursor.at;
    if (depth < 1 || depth > 32 || !picture_limits::IsAllowedSize(width, height))
        return false;
    // Each sample takes the fewest whole bytes that hold depth bits: depth 12 takes 2 bytes, depth
    // 17 takes 4.
    const unsigned bytesPerSample = depth <= 8 ? 1 : depth <= 16 ? 2 : 4;
    const uint64_t needed = uint64_t{width} * height * bytesPerSample;
    // Checked before any pixel buffer exists, so the sample loop below never reads past the data.
    if (needed > size - cursor.at)
        return false;

    CReducedRows rows;
    if (!rows.Start(width, height, picture_reduction::Factor(width, height, decodeHint), false))
        return false;
    std::vector<QRgb> row(width);
    const uint8_t* sample = data + cursor.at;
    // Shifted in 64 bits so that depth 32 gives 0xFFFFFFFF without overflow.
    const uint64_t maxValue = (uint64_t{1} << depth) - 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x, sample += bytesPerSample) {
            uint64_t raw = 0;
            for (unsigned i = 0; i < bytesPerSample; ++i) {
                // Big-endian reads the bytes in order, little-endian from last to first: the bytes
                // 0x01 0x02 at depth 16 give 0x0102 or 0x0201.
                const unsigned byte = bigEndian ? i : bytesPerSample - 1 - i;
                raw = (raw << 8) | sample[byte];
            }
            // Bits above depth, such as the top 4 bits of a 12-bit sample, are dropped.
            raw &= maxValue;
            // Signed samples are two's complement of depth bits; shift them to start at zero.
            if (isSigned)
                raw = (raw + (uint64_t{1} << (depth - 1))) & maxValue;
            // Scales to 0..255 rounding down: at depth 12, 4095 gives 255 and 2048 gives 127.
            const int grey = static_cast<int>(raw * 255 / maxValue);
            row[x] = qRgb(grey, grey, grey);
        }
        rows.AddRow(row.data());
    }
    // A grey picture stays grey.
    picture = rows.Finish().convertToFormat(QImage::Format_Grayscale8);
    return !picture.isNull();
}
