#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

// Pictures are decoded at about the size they are shown at. The decoders reduce a picture by a whole
// factor while it is decoded, each reduced pixel the average of a factor x factor box of picture
// pixels (the boxes of the last column and row may be narrower).
namespace picture_reduction {

// The largest whole factor that keeps the picture at least as large as it is shown fitted into a box
// of the hint's size: floor(max(width / hint width, height / hint height)), at least 1. An empty hint
// asks for the full size.
uint32_t Factor(uint64_t width, uint64_t height, QSize hint);
// The reduced length of a side: rounded up, so that the last box counts.
inline uint32_t Reduced(uint32_t length, uint32_t factor)
{
    return static_cast<uint32_t>((uint64_t{length} + factor - 1) / factor);
}

} // namespace picture_reduction

// Takes a picture's rows top to bottom as they are decoded and keeps only the reduced picture: the
// sums of one band of rows at a time, never the full-size pixels.
class CReducedRows
{
public:
    // A picture of width x height pixels reduced by factor; with alpha the rows are premultiplied
    // ARGB and the result keeps them so, otherwise the rows are opaque RGB. False when the reduced
    // picture cannot be made.
    bool Start(uint32_t width, uint32_t height, uint32_t factor, bool alpha);
    // The next row: width pixels.
    void AddRow(const QRgb* row);
    // The reduced picture; rows that never came stay black.
    QImage Finish();

    uint32_t Width() const { return width_; }

private:
    void EmitBand();

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t factor_ = 1;
    uint32_t row_ = 0;           // rows taken so far
    uint32_t bandRows_ = 0;      // rows in the band being summed
    std::vector<uint64_t> sums_; // four per reduced column: blue, green, red, alpha
    QImage reduced_;
};

// Takes pixels in any order, as interlaced pictures give them (each pass a sparse grid over the whole
// picture), and keeps the sums and counts of every reduced pixel: 20 bytes a reduced pixel, never the
// full-size pixels. A reduced pixel is the average of the pixels of its box that came; a box none
// came to stays black (transparent with alpha).
class CReducedPixels
{
public:
    // As CReducedRows::Start. False also when a box would hold too many pixels for its sums (a factor
    // above 4096 both ways: a hint of a few pixels).
    bool Start(uint32_t width, uint32_t height, uint32_t factor, bool alpha);
    // count pixels of row y, at columns firstColumn, firstColumn + step, ...
    void AddPixels(uint32_t y, uint32_t firstColumn, uint32_t step, const QRgb* pixels, uint32_t count);
    QImage Finish();

private:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t factor_ = 1;
    uint32_t reducedWidth_ = 0;
    bool alpha_ = false;
    std::vector<uint32_t> sums_;   // four per reduced pixel: blue, green, red, alpha
    std::vector<uint32_t> counts_; // pixels summed into each reduced pixel
};

// A decoded picture reduced by factor, converted a few rows at a time (never a full-size copy in
// another format). Factor 1 gives the picture as it is.
QImage ReducePicture(const QImage& picture, uint32_t factor);
