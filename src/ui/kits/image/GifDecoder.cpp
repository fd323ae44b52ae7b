#include "ui/kits/image/GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "ui/kits/image/PictureLimits.h"
#include "ui/kits/image/PictureReduction.h"

namespace {

// What Qt's reader gives an index past the colour table, and keeps of a transparent colour.
constexpr QRgb kTransparentWhite = 0x00FFFFFF;
constexpr int kGraphicControl = 0xF9;
constexpr size_t kScreenFlagsAt = 10; // after "GIF89a" and the screen's width and height

struct GifSource
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* out, int length)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t taken = std::min(static_cast<size_t>(std::max(length, 0)), source->size - source->at);
    std::memcpy(out, source->data + source->at, taken);
    source->at += taken;
    return static_cast<int>(taken);
}

struct GifCloser
{
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The colour of every index in the given table of `count` colours as Qt's reader gives it.
std::array<QRgb, 256> Colours(const ColorMapObject* map, int count, int transparent)
{
    std::array<QRgb, 256> colours{};
    for (int i = 0; i < 256; ++i) {
        if (i >= count)
            colours[i] = kTransparentWhite;
        else if (map && i < map->ColorCount)
            colours[i] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
        else
            colours[i] = 0;
    }
    if (transparent >= 0 && transparent < 256)
        colours[transparent] &= kTransparentWhite;
    return colours;
}

// A colour as the reduced picture keeps it: premultiplied with transparency, else opaque.
QRgb Stored(QRgb colour, bool alpha)
{
    return alpha ? qPremultiply(colour) : (colour | 0xFF000000u);
}

// Reads the records up to the first image's descriptor; the transparent index of the graphic control
// block before it, -1 for none. False when the data holds no image.
bool SeekFirstImage(GifFileType* gif, int& transparent)
{
    transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type != EXTENSION_RECORD_TYPE)
            return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return false;
        if (code == kGraphicControl && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
        }
    }
}

} // namespace

bool DecodeGifReduced(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture)
{
    picture = QImage();
    if (!data || size <= kScreenFlagsAt)
        return false;
    GifSource source;
    source.data = data;
    source.size = size;
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadGifBytes, &error));
    if (!gif)
        return false;
    int transparent = -1;
    if (!SeekFirstImage(gif.get(), transparent))
        return false;

    const GifImageDesc& frame = gif->Image;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
        return false;
    // The picture is the logical screen; a screen of no size is the frame's extent.
    const int64_t screenWidth = gif->SWidth > 0 ? gif->SWidth : int64_t{frame.Left} + frame.Width;
    const int64_t screenHeight = gif->SHeight > 0 ? gif->SHeight : int64_t{frame.Top} + frame.Height;
    if (!picture_limits::IsAllowedSize(static_cast<uint64_t>(screenWidth),
                                       static_cast<uint64_t>(screenHeight)))
        return false;
    const auto width = static_cast<uint32_t>(screenWidth);
    const auto height = static_cast<uint32_t>(screenHeight);

    // The global table's size comes from the screen's flags even when the table is absent.
    const int globalCount = 2 << (data[kScreenFlagsAt] & 7);
    const bool alpha = transparent >= 0;
    std::array<QRgb, 256> colours = frame.ColorMap
                                        ? Colours(frame.ColorMap, frame.ColorMap->ColorCount, transparent)
                                        : Colours(gif->SColorMap, globalCount, transparent);
    for (QRgb& colour : colours)
        colour = Stored(colour, alpha);

    // Outside a frame smaller than the screen: transparent, else the background colour of the global
    // table; rows never decoded stay as Qt's reader leaves them, empty.
    QRgb outside = Stored(0, alpha);
    const bool smaller =
        frame.Left > 0 || frame.Top > 0 || frame.Width < screenWidth || frame.Height < screenHeight;
    if (smaller && !alpha && gif->SColorMap)
        outside = Stored(Colours(gif->SColorMap, globalCount, -1)[gif->SBackGroundColor & 0xFF], false);
    const QRgb empty = smaller ? outside : Stored(0, alpha);

    const uint32_t left = static_cast<uint32_t>(frame.Left);
    const uint32_t top = static_cast<uint32_t>(frame.Top);
    const uint32_t frameRows = static_cast<uint32_t>(frame.Height);
    const uint32_t shownColumns = left < width ? std::min<uint32_t>(frame.Width, width - left) : 0;
    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    std::vector<QRgb> row(width, outside);
    const std::vector<QRgb> emptyRow(width, empty);
    auto compose = [&]() {
        for (uint32_t x = 0; x < shownColumns; ++x)
            row[left + x] = colours[line[x]];
    };
    const uint32_t factor = picture_reduction::Factor(width, height, decodeHint);
    uint32_t decoded = 0;
    if (!frame.Interlace) {
        CReducedRows rows;
        if (!rows.Start(width, height, factor, alpha))
            return false;
        uint32_t y = 0;
        for (; y < std::min(top, height); ++y)
            rows.AddRow(emptyRow.data());
        for (; y < height && y - top < frameRows; ++y) {
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
                break;
            compose();
            rows.AddRow(row.data());
            ++decoded;
        }
        for (; y < height; ++y)
            rows.AddRow(emptyRow.data());
        picture = rows.Finish();
    } else {
        // Rows 0, 8, 16... then 4, 12... then 2, 6... then the odd ones; rows that never come leave
        // their boxes the average of those that did.
        CReducedPixels pixels;
        if (!pixels.Start(width, height, factor, alpha))
            return false;
        for (uint32_t y = 0; y < height; ++y) {
            if (y < top || y - top >= frameRows)
                pixels.AddPixels(y, 0, 1, emptyRow.data(), width);
        }
        static constexpr uint32_t kFirst[] = {0, 4, 2, 1};
        static constexpr uint32_t kStep[] = {8, 8, 4, 2};
        bool failed = false;
        for (int pass = 0; pass < 4 && !failed; ++pass) {
            for (uint32_t r = kFirst[pass]; r < frameRows; r += kStep[pass]) {
                if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
                    failed = true;
                    break;
                }
                ++decoded;
                if (uint64_t{top} + r < height) {
                    compose();
                    pixels.AddPixels(top + r, 0, 1, row.data(), width);
                }
            }
        }
        picture = pixels.Finish();
    }
    if (decoded == 0)
        picture = QImage();
    return !picture.isNull();
}
