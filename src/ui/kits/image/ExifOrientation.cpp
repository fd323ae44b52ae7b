/*
 * Finds a JPEG's EXIF orientation by walking the header segments with CJpegSegments until the
 * first APP1 segment that starts with the Exif signature. The TIFF data after that signature is
 * then searched in IFD0 for the Orientation entry, in the byte order the TIFF header declares.
 */
#include "ui/kits/image/ExifOrientation.h"

#include <cstring>

#include "ui/kits/image/ByteFields.h"
#include "ui/kits/image/JpegSegments.h"

namespace {

constexpr uint16_t kOrientationTag = 0x0112;

// IFD0 of the TIFF structure inside the EXIF segment.
int OrientationOfTiff(const uint8_t* tiff, size_t size)
{
    using namespace byte_fields;
    if (size < 8)
        return 0;
    // "II" marks little-endian data and "MM" big-endian; anything else is not TIFF.
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 0;
    auto u16 = [&](size_t at) { return little ? U16Le(tiff + at) : U16Be(tiff + at); };
    auto u32 = [&](size_t at) { return little ? U32Le(tiff + at) : U32Be(tiff + at); };
    // Held in 64 bits so that offset plus length cannot wrap on a 32-bit size_t.
    const uint64_t ifd = u32(4);
    if (ifd + 2 > size)
        return 0;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the 2-byte count. With the IFD at offset 8, entry 1
        // starts at 8 + 2 + 12 = 22.
        const uint64_t entry = ifd + 2 + uint64_t{i} * 12;
        if (entry + 12 > size)
            return 0;
        // A SHORT value sits left-justified in the entry's 4-byte value field at offset 8.
        if (u16(entry) == kOrientationTag)
            return u16(entry + 8);
    }
    return 0;
}

} // namespace

bool ReadExifOrientation(const uint8_t* data, size_t size, int& orientation)
{
    orientation = 0;
    CJpegSegments segments(data, size);
    CJpegSegments::Segment segment;
    // Up to the scan: no metadata after it.
    while (segments.Next(segment)) {
        // Only the first Exif APP1 is read. True reports that EXIF was found, even when the
        // orientation stays 0.
        if (segment.Marker == 0xE1 && segment.BodySize >= 6 &&
            std::memcmp(segment.Body, "Exif\0\0", 6) == 0) {
            orientation = OrientationOfTiff(segment.Body + 6, segment.BodySize - 6);
            return true;
        }
    }
    return false;
}
