/*
 * Reduces pictures by a whole factor in three ways. Factor picks the factor from the hint.
 * CReducedRows takes rows top to bottom and sums one band of factor rows per reduced column,
 * writing a reduced row whenever a band is complete. CReducedPixels takes pixels in any order,
 * keeps a sum and a count for every reduced pixel, and averages them only in Finish. ReducePicture
 * runs an already decoded QImage through CReducedRows. Each class needs Start first and Finish
 * last, and Finish releases the sums.
 */
#include "ui/kits/image/PictureReduction.h"

#include <algorithm>
#include <cstring>

namespace picture_reduction {

// An empty hint is caught before the divisions, so a zero hint side never divides. Example: 4000 x
// 3000 with an 800 x 800 hint gives across 5 and down 3, so factor 5 and a reduced picture of 800
// x 600.
uint32_t Factor(uint64_t width, uint64_t height, QSize hint)
{
    if (hint.isEmpty() || width == 0 || height == 0)
        return 1;
    const uint64_t across = width / static_cast<uint64_t>(hint.width());
    const uint64_t down = height / static_cast<uint64_t>(hint.height());
    return static_cast<uint32_t>(std::clamp<uint64_t>(std::max(across, down), 1, UINT32_MAX));
}

} // namespace picture_reduction

bool CReducedRows::Start(uint32_t width, uint32_t height, uint32_t factor, bool alpha)
{
    width_ = width;
    height_ = height;
    // A factor of 0 is taken as 1.
    factor_ = std::max<uint32_t>(factor, 1);
    row_ = 0;
    bandRows_ = 0;
    const uint32_t reducedWidth = picture_reduction::Reduced(width, factor_);
    const uint32_t reducedHeight = picture_reduction::Reduced(height, factor_);
    reduced_ = QImage(static_cast<int>(reducedWidth), static_cast<int>(reducedHeight),
                      alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (reduced_.isNull())
        return false;
    // Black, or transparent with alpha, so rows that never come stay that colour.
    reduced_.fill(alpha ? 0u : qRgb(0, 0, 0));
    // Four sums per reduced column. At factor 1 no sums are kept, because rows are copied straight
    // across.
    sums_.assign(factor_ > 1 ? size_t{reducedWidth} * 4 : 0, 0);
    return true;
}

void CReducedRows::AddRow(const QRgb* row)
{
    if (row_ >= height_ || reduced_.isNull())
        return;
    ++row_;
    if (factor_ == 1) {
        std::memcpy(reduced_.scanLine(static_cast<int>(row_ - 1)), row, size_t{width_} * sizeof(QRgb));
        return;
    }
    uint64_t* sum = sums_.data();
    // Each pass of the inner loop sums one box. The last box may be narrower: width 10 at factor 4
    // gives boxes of 4, 4 and 2 pixels.
    for (uint32_t x = 0; x < width_; sum += 4) {
        const uint32_t end = std::min(width_, x + factor_);
        uint64_t blue = 0, green = 0, red = 0, alpha = 0;
        for (; x < end; ++x) {
            const QRgb pixel = row[x];
            blue += pixel & 0xFF;
            green += (pixel >> 8) & 0xFF;
            red += (pixel >> 16) & 0xFF;
            alpha += pixel >> 24;
        }
        sum[0] += blue;
        sum[1] += green;
        sum[2] += red;
        sum[3] += alpha;
    }
    // A band is written when it holds factor rows, or when the picture's last row arrives, so a
    // short last band still yields its own reduced row.
    if (++bandRows_ == factor_ || row_ == height_)
        EmitBand();
}

void CReducedRows::EmitBand()
{
    // Rows 1 to 4 at factor 4 land in reduced row 0. Each average divides by box width times band
    // rows, adding half first so it rounds: a last column 2 wide in a band of 3 rows divides by 6.
    // The sums are cleared for the next band.
    auto* out = reinterpret_cast<QRgb*>(reduced_.scanLine(static_cast<int>((row_ - 1) / factor_)));
    const uint32_t reducedWidth = static_cast<uint32_t>(reduced_.width());
    for (uint32_t column = 0; column < reducedWidth; ++column) {
        const uint64_t boxWidth = std::min<uint64_t>(factor_, width_ - uint64_t{column} * factor_);
        const uint64_t count = boxWidth * bandRows_;
        uint64_t* sum = sums_.data() + size_t{column} * 4;
        auto average = [&](int channel) { return static_cast<uint32_t>((sum[channel] + count / 2) / count); };
        out[column] = (average(3) << 24) | (average(2) << 16) | (average(1) << 8) | average(0);
        std::fill(sum, sum + 4, 0);
    }
    bandRows_ = 0;
}

QImage CReducedRows::Finish()
{
    // Covers pictures that stop before their last row, leaving a band partly summed.
    if (factor_ > 1 && bandRows_ > 0)
        EmitBand();
    // Moved out, so the object holds no picture afterwards.
    QImage done = std::move(reduced_);
    reduced_ = QImage();
    sums_.clear();
    sums_.shrink_to_fit();
    return done;
}

bool CReducedPixels::Start(uint32_t width, uint32_t height, uint32_t factor, bool alpha)
{
    width_ = width;
    height_ = height;
    factor_ = std::max<uint32_t>(factor, 1);
    alpha_ = alpha;
    // A box's sums of 8-bit values stay within 32 bits up to 16,843,009 pixels.
    const uint64_t boxPixels = uint64_t{std::min(factor_, width)} * std::min(factor_, height);
    if (width == 0 || height == 0 || boxPixels > UINT32_MAX / 255)
        return false;
    reducedWidth_ = picture_reduction::Reduced(width, factor_);
    const uint64_t reduced = uint64_t{reducedWidth_} * picture_reduction::Reduced(height, factor_);
    sums_.assign(reduced * 4, 0);
    counts_.assign(reduced, 0);
    return true;
}

void CReducedPixels::AddPixels(uint32_t y, uint32_t firstColumn, uint32_t step, const QRgb* pixels,
                               uint32_t count)
{
    // A step of 0 is ignored, because it would add the same column count times.
    if (y >= height_ || step == 0)
        return;
    const size_t rowStart = size_t{y / factor_} * reducedWidth_;
    uint64_t x = firstColumn;
    // Stops after count pixels or at the right edge. The column is kept in 64 bits so adding step
    // cannot wrap.
    for (uint32_t i = 0; i < count && x < width_; ++i, x += step) {
        const size_t at = rowStart + static_cast<size_t>(x / factor_);
        const QRgb pixel = pixels[i];
        uint32_t* sum = sums_.data() + at * 4;
        sum[0] += pixel & 0xFF;
        sum[1] += (pixel >> 8) & 0xFF;
        sum[2] += (pixel >> 16) & 0xFF;
        sum[3] += pixel >> 24;
        ++counts_[at];
    }
}

QImage CReducedPixels::Finish()
{
    const uint32_t reducedHeight = picture_reduction::Reduced(height_, factor_);
    QImage reduced(static_cast<int>(reducedWidth_), static_cast<int>(reducedHeight),
                   alpha_ ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (!reduced.isNull()) {
        for (uint32_t y = 0; y < reducedHeight; ++y) {
            auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(static_cast<int>(y)));
            for (uint32_t x = 0; x < reducedWidth_; ++x) {
                const size_t at = size_t{y} * reducedWidth_ + x;
                // A box no pixel came to stays black, or transparent with alpha.
                const uint64_t count = counts_[at];
                const uint32_t* sum = sums_.data() + at * 4;
                if (count == 0) {
                    out[x] = alpha_ ? 0u : qRgb(0, 0, 0);
                    continue;
                }
                auto average = [&](int channel) {
                    return static_cast<uint32_t>((sum[channel] + count / 2) / count);
                };
                // Without alpha every reduced pixel is made opaque, whatever the sums of the
                // fourth channel hold.
                out[x] = (alpha_ ? average(3) << 24 : 0xFF000000u) | (average(2) << 16) | (average(1) << 8) |
                         average(0);
            }
        }
    }
    sums_.clear();
    sums_.shrink_to_fit();
    counts_.clear();
    counts_.shrink_to_fit();
    return reduced;
}

QImage ReducePicture(const QImage& picture, uint32_t factor)
{
    // A factor of 1 or a null picture comes back unchanged.
    if (factor <= 1 || picture.isNull())
        return picture;
    const bool alpha = picture.hasAlphaChannel();
    const QImage::Format rowFormat = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    CReducedRows rows;
    if (!rows.Start(static_cast<uint32_t>(picture.width()), static_cast<uint32_t>(picture.height()), factor,
                    alpha))
        return {};
    // Pictures already in the row format feed their scan lines directly. Others are converted 64
    // rows at a time, so only a small converted copy exists at once.
    constexpr int kRowsAtOnce = 64;
    for (int y = 0; y < picture.height(); y += kRowsAtOnce) {
        const int count = std::min(kRowsAtOnce, picture.height() - y);
        QImage chunk;
        if (picture.format() == rowFormat) {
            for (int i = 0; i < count; ++i)
                rows.AddRow(reinterpret_cast<const QRgb*>(picture.constScanLine(y + i)));
            continue;
        }
        chunk = picture.copy(0, y, picture.width(), count).convertToFormat(rowFormat);
        if (chunk.isNull())
            return {};
        for (int i = 0; i < count; ++i)
            rows.AddRow(reinterpret_cast<const QRgb*>(chunk.constScanLine(i)));
    }
    return rows.Finish();
}
