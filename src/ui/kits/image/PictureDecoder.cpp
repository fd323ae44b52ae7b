#include "ui/kits/image/PictureDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <limits>
#include <mutex>

#include "ui/kits/image/CameraRawDecoder.h"
#include "ui/kits/image/Jpeg2000Decoder.h"
#include "ui/kits/image/PcxDecoder.h"
#include "ui/kits/image/PgxDecoder.h"
#include "ui/kits/image/PictureLimits.h"
#include "ui/kits/image/PictureReduction.h"
#include "ui/kits/image/SunRasterDecoder.h"

namespace {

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
        const QSize scaled = ScaledJpegSize(declared, decodeHint);
        if (scaled != declared)
            reader.setScaledSize(scaled);
    } else if (declared.isValid() && tooLarge) {
        // Qt decodes these whole before they are reduced: a picture that would pass Qt's allocation
        // limit is too large to preview, and is said to be.
        const uint64_t bytes =
            uint64_t(declared.width()) * uint64_t(declared.height()) * BytesPerPixel(reader.imageFormat());
        if (bytes > (uint64_t{picture_limits::kQtAllocationLimitMiB} << 20)) {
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
    default:
        return QtFormatName(format) && DecodeWithQt(data, size, format, decodeHint, picture, tooLarge);
    }
}
