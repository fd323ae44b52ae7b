#pragma once

#include <cstddef>
#include <cstdint>

// The marker segments of a JPEG's header, in order, from the start-of-image marker up to the first
// scan: each segment's marker and body (the bytes after its length field). Fill bytes (FF FF) are
// skipped. The walk ends at the first scan (SOS), the end of the image (EOI), a byte where a marker
// should be that is not one, or a segment whose length is short or runs past the data.
class CJpegSegments
{
public:
    struct Segment
    {
        uint8_t Marker = 0;
        const uint8_t* Body = nullptr;
        size_t BodySize = 0;
    };

    // Data that does not start with the start-of-image marker has no segments.
    CJpegSegments(const uint8_t* data, size_t size);

    // The next segment; false when the walk has ended.
    bool Next(Segment& segment);

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 2;
};
