#include "ui/kits/image/ExifOrientation.h"

#include <cstring>

#include "ui/kits/image/ByteFields.h"

namespace {

constexpr uint16_t kOrientationTag = 0x0112;

// IFD0 of the TIFF structure inside the EXIF segment.
int OrientationOfTiff(const uint8_t* tiff, size_t size)
{
    using namespace byte_fields;
    if (size < 8)
        return 0;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 0;
    auto u16 = [&](size_t at) { return little ? U16Le(tiff + at) : U16Be(tiff + at); };
    auto u32 = [&](size_t at) { return little ? U32Le(tiff + at) : U32Be(tiff + at); };
    const uint64_t ifd = u32(4);
    if (ifd + 2 > size)
        return 0;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + uint64_t{i} * 12;
        if (entry + 12 > size)
            return 0;
        if (u16(entry) == kOrientationTag)
            return u16(entry + 8);
    }
    return 0;
}

} // namespace

bool ReadExifOrientation(const uint8_t* data, size_t size, int& orientation)
{
    using byte_fields::U16Be;
    orientation = 0;
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 4 <= size && data[at] == 0xFF) {
        const uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // the scan or the end: no more metadata
            return false;
        const size_t length = U16Be(data + at + 2);
        if (length < 2 || at + 2 + length > size)
            return false;
        const uint8_t* body = data + at + 4;
        const size_t bodySize = length - 2;
        if (marker == 0xE1 && bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            orientation = OrientationOfTiff(body + 6, bodySize - 6);
            return true;
        }
        at += 2 + length;
    }
    return false;
}
