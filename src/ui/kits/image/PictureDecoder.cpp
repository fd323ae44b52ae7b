#include "ui/kits/image/PictureDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "ui/kits/image/ByteFields.h"
#include "ui/kits/image/CameraRawDecoder.h"
#include "ui/kits/image/GifDecoder.h"
#include "ui/kits/image/Jpeg2000Decoder.h"
#include "ui/kits/image/JpegSegments.h"
#include "ui/kits/image/PcxDecoder.h"
#include "ui/kits/image/PgxDecoder.h"
#include "ui/kits/image/PictureLimits.h"
#include "ui/kits/image/PictureReduction.h"
#include "ui/kits/image/PngDecoder.h"
#include "ui/kits/image/SunRasterDecoder.h"

namespace {

// The most a progressive JPEG's coefficients may take: a 64-megapixel picture of 4:2:0 colour needs
// 192 MiB, one of 4:4:4 colour 384 MiB.
constexpr uint64_t kProgressiveJpegBudgetBytes = uint64_t{256} << 20;
// The most a picture Qt decodes whole may take with the decoder's own buffer beside it.
constexpr uint64_t kQtDecodeBudgetBytes = uint64_t{320} << 20;

// From this many pixels a PNG or GIF shown smaller than it is decodes row by row into the reduced
// picture; below, Qt's reader decodes it whole (the same picture, within a second and 64 MiB).
constexpr uint64_t kRowDecodingFromPixels = uint64_t{16} << 20;

// The size a PNG's header or a GIF's logical screen declares; empty when the data is too short.
QSize DeclaredSize(const uint8_t* data, size_t size, PictureFormat format)
{
    using namespace byte_fields;
    if (format == PictureFormat::Png && size >= 24)
        return {static_cast<int>(std::min<uint32_t>(U32Be(data + 16), INT32_MAX)),
                static_cast<int>(std::min<uint32_t>(U32Be(data + 20), INT32_MAX))};
    if (format == PictureFormat::Gif && size >= 10)
        return {U16Le(data + 6), U16Le(data + 8)};
    return {};
}

// Whether a PNG or GIF is decoded row by row into its reduced picture rather than whole by Qt.
bool DecodesByRows(const uint8_t* data, size_t size, PictureFormat format, QSize decodeHint)
{
    if (format != PictureFormat::Png && format != PictureFormat::Gif)
        return false;
    const QSize declared = DeclaredSize(data, size, format);
    const uint64_t width = static_cast<uint64_t>(std::max(declared.width(), 0));
    const uint64_t height = static_cast<uint64_t>(std::max(declared.height(), 0));
    return width * height >= kRowDecodingFromPixels &&
           picture_reduction::Factor(width, height, decodeHint) > 1;
}

// The PNG an icon's first entry holds (Qt's reader shows the first entry, and decodes a PNG entry
// whole through its PNG reader); empty when the entry is not a PNG.
std::pair<const uint8_t*, size_t> IconPng(const uint8_t* data, size_t size)
{
    using namespace byte_fields;
    constexpr size_t kEntryAt = 6;
    constexpr size_t kEntryBytes = 16;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < kEntryAt + kEntryBytes || U16Le(data) != 0 || (U16Le(data + 2) != 1 && U16Le(data + 2) != 2) ||
        U16Le(data + 4) == 0)
        return {};
    const size_t length = U32Le(data + kEntryAt + 8);
    const size_t offset = U32Le(data + kEntryAt + 12);
    if (offset > size || size - offset < sizeof(kPngSignature) ||
        std::memcmp(data + offset, kPngSignature, sizeof(kPngSignature)) != 0)
        return {};
    return {data + offset, std::min(length, size - offset)};
}

const char* QtFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Ico:
        return "ico";
    case PictureFormat::Tiff:
        return "tiff";
    case PictureFormat::Tga:
        return "tga";
    case PictureFormat::Wbmp:
        return "wbmp";
    case PictureFormat::Pnm:
        return "ppm"; // Qt's PNM reader takes P1 to P6 under any of its names
    default:
        return nullptr;
    }
}

// libjpeg scales by 1/2, 1/4 and 1/8 while decoding, so those pixels never exist at full size; the
// rest of the reduction is averaged afterwards.
QSize ScaledJpegSize(QSize full, QSize hint)
{
    const uint32_t factor = picture_reduction::Factor(full.width(), full.height(), hint);
    int divisor = 1;
    while (divisor < 8 && static_cast<uint32_t>(divisor * 2) <= factor)
        divisor *= 2;
    return {(full.width() + divisor - 1) / divisor, (full.height() + divisor - 1) / divisor};
}

// libjpeg keeps every coefficient of a progressive JPEG until its last scan, whatever the scale it
// decodes at: 64 of 2 bytes for each block of each component, the blocks padded to whole MCUs. 0 for
// a JPEG decoded as its data comes (or one whose frame header is not found before the first scan).
uint64_t ProgressiveCoefficientBytes(const uint8_t* data, size_t size)
{
    using byte_fields::U16Be;
    CJpegSegments segments(data, size);
    CJpegSegments::Segment segment;
    while (segments.Next(segment)) {
        const uint8_t marker = segment.Marker;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame)
            continue;
        const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
        const uint8_t* header = segment.Body;
        const unsigned components = segment.BodySize >= 6 ? header[5] : 0;
        if (!progressive || components == 0 || segment.BodySize < 6 + size_t{3} * components)
            return 0;
        const uint64_t height = U16Be(header + 1);
        const uint64_t width = U16Be(header + 3);
        unsigned widest = 1, tallest = 1;
        for (unsigned c = 0; c < components; ++c) {
            widest = std::max(widest, static_cast<unsigned>(header[7 + 3 * c] >> 4u));
            tallest = std::max(tallest, static_cast<unsigned>(header[7 + 3 * c] & 15u));
        }
        const uint64_t mcuColumns = (width + 8 * widest - 1) / (8 * widest);
        const uint64_t mcuRows = (height + 8 * tallest - 1) / (8 * tallest);
        uint64_t blocks = 0;
        for (unsigned c = 0; c < components; ++c) {
            const unsigned across = std::max(1u, static_cast<unsigned>(header[7 + 3 * c] >> 4u));
            const unsigned down = std::max(1u, static_cast<unsigned>(header[7 + 3 * c] & 15u));
            blocks += components == 1 ? ((width + 7) / 8) * ((height + 7) / 8)
                                      : mcuColumns * across * mcuRows * down;
        }
        return blocks * 64 * 2;
    }
    return 0;
}

// The bytes libtiff decodes a TIFF's first strip into, beside the picture: rows per strip (all rows
// when the tag is missing) times the bytes of a row, from the first directory. 0 when the directory
// cannot be read or the picture is tiled.
uint64_t TiffStripBytes(const uint8_t* data, size_t size, uint64_t width, uint64_t height)
{
    using namespace byte_fields;
    if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
        return 0;
    const bool little = data[0] == 'I';
    auto u16 = [&](size_t at) { return little ? U16Le(data + at) : U16Be(data + at); };
    auto u32 = [&](size_t at) { return little ? U32Le(data + at) : U32Be(data + at); };
    const uint64_t directory = u32(4);
    if (directory + 2 > size)
        return 0;
    uint64_t rowsPerStrip = height;
    uint64_t samples = 1;
    uint64_t bits = 1;
    const unsigned count = u16(directory);
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t entry = directory + 2 + uint64_t{i} * 12;
        if (entry + 12 > size)
            return 0;
        const uint16_t tag = u16(entry);
        const uint16_t type = u16(entry + 2);
        const uint64_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
        if (tag == 322) // TileWidth
            return 0;
        if (tag == 278 && value > 0)
            rowsPerStrip = std::min<uint64_t>(value, height);
        else if (tag == 277)
            samples = std::max<uint64_t>(value, 1);
        else if (tag == 258 && type == 3) {
            // Two samples' depths fit the entry; more lie at its offset. The first one counts.
            const uint64_t at = u32(entry + 4) <= 2 ? entry + 8 : u32(entry + 8);
            if (at + 2 <= size)
                bits = std::max<uint64_t>(u16(at), 1);
        }
    }
    return rowsPerStrip * ((width * samples * bits + 7) / 8);
}

// The bytes of one pixel of a picture Qt decodes into the given format.
uint64_t BytesPerPixel(QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return depth > 0 ? (static_cast<uint64_t>(depth) + 7) / 8 : 4;
}

bool DecodeWithQt(const uint8_t* data, size_t size, PictureFormat format, QSize decodeHint, QImage& picture,
                  bool* tooLarge)
{
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(picture_limits::kQtAllocationLimitMiB); });
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QtFormatName(format));
    reader.setAutoTransform(false); // the preview applies the EXIF orientation itself
    reader.setDecideFormatFromContent(false);
    const QSize declared = reader.size();
    if (declared.isValid() && !picture_limits::IsAllowedSize(declared.width(), declared.height()))
        return false;
    if (format == PictureFormat::Jpeg && declared.isValid()) {
        if (ProgressiveCoefficientBytes(data, size) > kProgressiveJpegBudgetBytes) {
            if (tooLarge)
                *tooLarge = true;
            return false;
        }
        const QSize scaled = ScaledJpegSize(declared, decodeHint);
        if (scaled != declared)
            reader.setScaledSize(scaled);
    } else if (declared.isValid()) {
        // Qt decodes these whole before they are reduced: a picture that would pass Qt's allocation
        // limit, or the preview's memory with the decoder's own buffer beside it (libtiff decodes a
        // whole strip: all of a picture stored in one), is too large to preview, and is said to be.
        const uint64_t width = static_cast<uint64_t>(declared.width());
        const uint64_t height = static_cast<uint64_t>(declared.height());
        const uint64_t bytes = width * height * BytesPerPixel(reader.imageFormat());
        const uint64_t strip = format == PictureFormat::Tiff ? TiffStripBytes(data, size, width, height) : 0;
        if (bytes > (uint64_t{picture_limits::kQtAllocationLimitMiB} << 20) ||
            bytes + strip > kQtDecodeBudgetBytes) {
            if (tooLarge)
                *tooLarge = true;
            return false;
        }
    }
    if (!reader.read(&picture) || picture.isNull())
        return false;
    picture =
        ReducePicture(picture, picture_reduction::Factor(picture.width(), picture.height(), decodeHint));
    return !picture.isNull();
}

} // namespace

bool DecodePicture(const uint8_t* data, size_t size, PictureFormat format, QSize decodeHint, QImage& picture,
                   bool* tooLarge)
{
    picture = QImage();
    if (tooLarge)
        *tooLarge = false;
    if (!data || size == 0)
        return false;
    switch (format) {
    case PictureFormat::Pcx:
        return DecodePcx(data, size, decodeHint, picture);
    case PictureFormat::Ras:
        return DecodeSunRaster(data, size, decodeHint, picture);
    case PictureFormat::Pgx:
        return DecodePgx(data, size, decodeHint, picture);
    case PictureFormat::Jp2:
        return DecodeJpeg2000(data, size, decodeHint, picture, tooLarge);
    case PictureFormat::Jpc:
        return DecodeJpeg2000(data, size, decodeHint, picture, tooLarge);
    case PictureFormat::CameraRaw:
        // LibRaw develops at half size; the rest of the reduction is averaged.
        if (!DecodeCameraRaw(data, size, picture))
            return false;
        picture =
            ReducePicture(picture, picture_reduction::Factor(picture.width(), picture.height(), decodeHint));
        return !picture.isNull();
    case PictureFormat::Wmf:
        return false; // no metafile renderer
    case PictureFormat::Png:
        if (DecodesByRows(data, size, format, decodeHint))
            return DecodePngReduced(data, size, decodeHint, picture);
        return DecodeWithQt(data, size, format, decodeHint, picture, tooLarge);
    case PictureFormat::Gif:
        if (DecodesByRows(data, size, format, decodeHint))
            return DecodeGifReduced(data, size, decodeHint, picture);
        return DecodeWithQt(data, size, format, decodeHint, picture, tooLarge);
    case PictureFormat::Ico:
        // An icon's directory says at most 256 x 256, whatever the PNG it holds declares: the PNG is
        // checked and decoded as a PNG of its own.
        if (const auto [png, pngSize] = IconPng(data, size); png)
            return DecodePicture(png, pngSize, PictureFormat::Png, decodeHint, picture, tooLarge);
        return DecodeWithQt(data, size, format, decodeHint, picture, tooLarge);
    default:
        return QtFormatName(format) && DecodeWithQt(data, size, format, decodeHint, picture, tooLarge);
    }
}
