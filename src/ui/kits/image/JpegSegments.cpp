/*
 * Walks a JPEG's header segments in place, without copying. The constructor rejects data that does
 * not begin with the start-of-image marker by setting size_ to zero. Each call to Next then hands
 * out the next segment and moves at_ past it, until the walk ends.
 */
#include "ui/kits/image/JpegSegments.h"

#include "ui/kits/image/ByteFields.h"

namespace {

constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;

} // namespace

CJpegSegments::CJpegSegments(const uint8_t* data, size_t size) : data_(data), size_(size)
{
    // A size of zero makes the first call to Next end the walk at once.
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        size_ = 0;
}

bool CJpegSegments::Next(Segment& segment)
{
    // Four bytes are needed for the marker and its length field.
    while (at_ + 4 <= size_ && data_[at_] == 0xFF) {
        const uint8_t marker = data_[at_ + 1];
        if (marker == 0xFF) { // fill byte
            ++at_;
            continue;
        }
        if (marker == kStartOfScan || marker == kEndOfImage)
            break;
        const size_t length = byte_fields::U16Be(data_ + at_ + 2);
        // The length counts its own two bytes. FF E1 00 10 gives a 14-byte body and moves at_ by
        // 18.
        if (length < 2 || at_ + 2 + length > size_)
            break;
        segment.Marker = marker;
        segment.Body = data_ + at_ + 4;
        segment.BodySize = length - 2;
        at_ += 2 + length;
        return true;
    }
    size_ = 0; // ended: later calls stay false
    return false;
}
