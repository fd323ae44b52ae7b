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

// The power-of-two reduction that keeps a JPEG at least as large as the hint (libjpeg scales by
// 1/2, 1/4 and 1/8 while decoding, so the pixels never exist at full size).
QSize ScaledJpegSize(QSize full, QSize hint)
{
    if (hint.isEmpty())
        return full;
    QSize chosen = full;
    for (int shift = 1; shift <= 3; ++shift) {
        const int divisor = 1 << shift;
        const QSize smaller((full.width() + divisor - 1) / divisor, (full.height() + divisor - 1) / divisor);
        if (smaller.width() < hint.width() || smaller.height() < hint.height())
            break;
        chosen = smaller;
    }
    return chosen;
}

bool DecodeWithQt(const uint8_t* data, size_t size, PictureFormat format, QSize decodeHint, QImage& picture)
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
    }
    return reader.read(&picture) && !picture.isNull();
}

} // namespace

bool DecodePicture(const uint8_t* data, size_t size, PictureFormat format, QSize decodeHint, QImage& picture)
{
    picture = QImage();
    if (!data || size == 0)
        return false;
    switch (format) {
    case PictureFormat::Pcx:
        return DecodePcx(data, size, picture);
    case PictureFormat::Ras:
        return DecodeSunRaster(data, size, picture);
    case PictureFormat::Pgx:
        return DecodePgx(data, size, picture);
    case PictureFormat::Jp2:
        return DecodeJpeg2000(data, size, picture);
    case PictureFormat::Jpc:
        return DecodeJpeg2000(data, size, picture);
    case PictureFormat::CameraRaw:
        return DecodeCameraRaw(data, size, picture);
    case PictureFormat::Wmf:
        return false; // no metafile renderer
    default:
        return QtFormatName(format) && DecodeWithQt(data, size, format, decodeHint, picture);
    }
}
