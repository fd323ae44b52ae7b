#pragma once

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <vector>

// Small pictures for the decoder tests: written by Qt's own writers, or laid out byte by byte.
namespace picture_bytes {

inline std::vector<uint8_t> Encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A picture whose pixels all differ: red rises along x, green along y.
inline QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 80));
    return image;
}

inline void PutLe16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void AppendBe32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A JPEG of the picture with an EXIF segment carrying Orientation in either byte order.
inline std::vector<uint8_t> JpegWithOrientation(const QImage& image, int orientation, bool bigEndian = false)
{
    std::vector<uint8_t> jpeg = Encode(image, "jpeg", 90);
    std::vector<uint8_t> tiff = bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1}
                                          : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};
    const uint8_t o = static_cast<uint8_t>(orientation);
    const std::vector<uint8_t> entry = bigEndian
                                           ? std::vector<uint8_t>{0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0}
                                           : std::vector<uint8_t>{0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0};
    tiff.insert(tiff.end(), entry.begin(), entry.end());
    tiff.insert(tiff.end(), {0, 0, 0, 0});
    std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    const size_t length = segment.size() - 2;
    segment[2] = static_cast<uint8_t>(length >> 8);
    segment[3] = static_cast<uint8_t>(length);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

} // namespace picture_bytes
