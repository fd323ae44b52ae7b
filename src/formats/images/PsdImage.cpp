#include "formats/images/PsdImage.h"

#include "formats/images/PsdColours.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint8_t kSignature[4] = {'8', 'B', 'P', 'S'};
constexpr size_t kPaletteBytes = 768;
// PackBits turns two input bytes into at most 128 output bytes.
constexpr uint64_t kMaxRunLengthExpansion = 64;

// A fault inside a section (an allocation that fails) ends the load with that section's code.
template <typename Step> int RunSection(int failureCode, Step step)
{
    try {
        return step() ? PsdOk : failureCode;
    } catch (const std::exception&) {
        return failureCode;
    }
}

// The samples each drawing mode takes from a pixel; a document with fewer channels is damaged.
unsigned ChannelsNeeded(uint16_t mode)
{
    switch (mode) {
    case PsdGrayscale:
    case PsdIndexed:
    case PsdDuotone:
        return 1;
    case PsdRgb:
    case PsdLab:
        return 3;
    case PsdCmyk:
        return 4;
    default:
        return 0;
    }
}

bool IsDrawnFromRawData(uint16_t mode)
{
    return ChannelsNeeded(mode) != 0 || mode == PsdMultichannel;
}

} // namespace

int CPsdImage::LoadFromMemory(const uint8_t* data, size_t size)
{
    source_.SetMemory(data, size);
    return Load();
}

int CPsdImage::LoadFromFile(FILE* file)
{
    source_.SetFile(file);
    return Load();
}

void CPsdImage::Free()
{
    bitmap_.reset();
    colourModeData_.clear();
    colourModeData_.shrink_to_fit();
    reduced_.clear();
}

int CPsdImage::Load()
{
    Free();
    header_ = PsdHeader{};
    resources_ = PsdResources{};
    samplesPerPixel_ = 0;

    if (int r = RunSection(PsdHeaderFailed, [this] { return ReadHeader(); }))
        return r;
    if (int r = RunSection(PsdColourModeDataFailed, [this] { return ReadColourModeData(); }))
        return r;
    if (int r = RunSection(PsdResourcesFailed, [this] { return ReadResources(); }))
        return r;
    if (int r = RunSection(PsdLayerSectionFailed, [this] { return ReadLayerSection(); }))
        return r;
    try {
        return ReadImageData();
    } catch (const std::exception&) {
        bitmap_.reset();
        return PsdDecodeFault;
    }
}

bool CPsdImage::ReadHeader()
{
    uint8_t bytes[26];
    if (!source_.ReadExact(bytes, sizeof bytes) || std::memcmp(bytes, kSignature, 4) != 0)
        return false;
    CPsdSource fields;
    fields.SetMemory(bytes + 4, sizeof bytes - 4);
    uint8_t reserved[6];
    PsdHeader h;
    fields.ReadU16(h.Version);
    fields.ReadExact(reserved, sizeof reserved);
    fields.ReadU16(h.Channels);
    fields.ReadU32(h.Height);
    fields.ReadU32(h.Width);
    fields.ReadU16(h.Depth);
    fields.ReadU16(h.Mode);
    if (h.Version != 1)
        return false;
    for (uint8_t b : reserved)
        if (b != 0)
            return false;
    header_ = h;
    return true;
}

bool CPsdImage::ReadColourModeData()
{
    uint32_t length = 0;
    if (!source_.ReadU32(length))
        return false;
    if (length == 0)
        return true;
    // The length is checked against the data before anything is allocated from it.
    if (length > source_.Remaining())
        return false;
    colourModeData_.assign(length, 0xFE);
    return source_.ReadExact(colourModeData_.data(), length);
}

bool CPsdImage::ReadResources()
{
    uint32_t length = 0;
    if (!source_.ReadU32(length))
        return false;
    uint64_t consumed = 0;
    while (!source_.AtEnd() && consumed < length)
        if (!ReadResourceBlock(consumed))
            return false;
    return consumed == length;
}

// One block: signature, id, padded name, padded data. The values the decoder knows are read field
// by field; everything else in the block is skipped, never copied.
bool CPsdImage::ReadResourceBlock(uint64_t& consumed)
{
    uint8_t signature[4];
    uint16_t id = 0;
    uint8_t nameLength = 0;
    uint32_t size = 0;
    if (!source_.ReadExact(signature, sizeof signature) || !source_.ReadU16(id) ||
        !source_.ReadU8(nameLength))
        return false;
    const uint32_t namePadded = nameLength + ((nameLength + 1) % 2);
    if (!source_.Skip(namePadded) || !source_.ReadU32(size))
        return false;
    const uint64_t dataSize = uint64_t{size} + (size & 1);
    consumed += 4 + 2 + 1 + namePadded + 4 + dataSize;

    const uint64_t start = source_.Remaining();
    auto readShorts = [this](uint16_t* values, int count) {
        for (int i = 0; i < count; ++i)
            if (!source_.ReadU16(values[i]))
                return false;
        return true;
    };
    auto readLongs = [this](uint32_t* values, int count) {
        for (int i = 0; i < count; ++i)
            if (!source_.ReadU32(values[i]))
                return false;
        return true;
    };
    auto fits = [&](uint64_t bytes) { return bytes <= dataSize; };
    bool ok = true;
    PsdResources& r = resources_;
    switch (id) {
    case 1000:
        ok = fits(10) && readShorts(r.ChannelInfo, 5);
        break;
    case 1005:
        ok = fits(16) && readShorts(&r.ResolutionShorts[0], 1) && readLongs(&r.ResolutionLongs[0], 1) &&
             readShorts(&r.ResolutionShorts[1], 2) && readLongs(&r.ResolutionLongs[1], 1) &&
             readShorts(&r.ResolutionShorts[3], 1);
        break;
    case 1007:
        ok = fits(14) && readShorts(r.DisplayShorts, 6) && source_.ReadExact(r.DisplayBytes, 2);
        break;
    case 1033:
    case 1036:
        // The thumbnail's pixels are not needed; a block too small for its head is damaged.
        ok = fits(28) && readLongs(r.ThumbnailLongs, 6) && readShorts(r.ThumbnailShorts, 2);
        break;
    case 1034:
        ok = fits(2) && source_.ReadU16(r.CopyrightFlag);
        break;
    case 1037:
        ok = fits(4) && source_.ReadU32(r.GlobalAngle);
        break;
    case 1046: {
        uint16_t count = 0;
        ok = fits(2) && source_.ReadU16(count);
        if (ok)
            r.IndexedColourCount = count;
        break;
    }
    case 1047:
        ok = fits(2) && source_.ReadU16(r.TransparencyIndex);
        break;
    default:
        break;
    }
    return ok && source_.Skip(dataSize - (start - source_.Remaining()));
}

bool CPsdImage::ReadLayerSection()
{
    uint32_t length = 0;
    return source_.ReadU32(length) && source_.Skip(length) && !source_.AtEnd();
}

// The checks that need no pixels come first, so that each kind of unsupported document keeps its
// own code; then the sizes are checked before any buffer is sized from them.
int CPsdImage::CheckImage(bool raw, unsigned& planes) const
{
    const PsdHeader& h = header_;
    if (raw && !IsDrawnFromRawData(h.Mode))
        return PsdModeNotDrawn;
    if (raw && h.Mode == PsdIndexed && (resources_.IndexedColourCount < 0 || colourModeData_.empty()))
        return PsdIndexedWithoutPalette;
    if (h.Depth == 1)
        return PsdDepthOneBit;
    if (h.Depth != 8 && h.Depth != 16)
        return PsdDepthUnsupported;
    if (h.Width > kMaxSide || h.Height > kMaxSide || h.Channels < ChannelsNeeded(h.Mode) || h.Channels == 0)
        return PsdDecodeFault;
    planes = (raw && (h.Mode == PsdRgb || h.Mode == PsdLab)) ? 3 : h.Channels;
    const uint64_t pixels = uint64_t{h.Width} * h.Height;
    if (pixels * planes * (h.Depth / 8) > kMaxBufferBytes || pixels * 3 > kMaxBufferBytes)
        return PsdDecodeFault;
    return PsdOk;
}

namespace {

// PackBits runs read one row at a time from the source; a run may go on into the next row of its
// plane. Each plane starts afresh: what a run holds past its plane's end is read and dropped, and a
// run reaching past the last plane's end is refused, as the row table is not trusted.
class PackBitsRows
{
public:
    PackBitsRows(CPsdSource& source, uint64_t planeBytes, uint64_t total)
        : source_(source), planeBytes_(planeBytes), total_(total)
    {
    }

    // Starts plane number plane; first drops what the previous plane's last run held past its end.
    int StartPlane(unsigned plane)
    {
        if (literal_ > 0 && !source_.Skip(literal_))
            return PsdDecodeFault;
        literal_ = repeat_ = 0;
        base_ = plane * planeBytes_;
        produced_ = 0;
        return PsdOk;
    }

    int Next(uint8_t* out, size_t count)
    {
        while (count > 0) {
            if (literal_ == 0 && repeat_ == 0)
                if (int r = ReadRun())
                    return r;
            const size_t taken = static_cast<size_t>(std::min<uint64_t>(count, literal_ + repeat_));
            if (literal_ > 0) {
                if (!source_.ReadExact(out, taken))
                    return PsdDecodeFault;
                literal_ -= taken;
            } else {
                std::memset(out, value_, taken);
                repeat_ -= taken;
            }
            out += taken;
            count -= taken;
        }
        return PsdOk;
    }

private:
    int ReadRun()
    {
        uint8_t n = 128;
        while (n == 128)
            if (!source_.ReadU8(n))
                return PsdDecodeFault;
        const uint64_t count = n < 128 ? uint64_t{n} + 1 : 257u - n;
        if (base_ + produced_ + count > total_)
            return PsdSampleOutsideBuffer;
        produced_ += count;
        if (n < 128) {
            // A literal run cut short by the data's end is a fault, however much of it is used.
            if (count > source_.Remaining())
                return PsdDecodeFault;
            literal_ = count;
        } else {
            if (!source_.ReadU8(value_))
                return PsdDecodeFault;
            repeat_ = count;
        }
        return PsdOk;
    }

    CPsdSource& source_;
    uint64_t planeBytes_;
    uint64_t total_;
    uint64_t base_ = 0;
    uint64_t produced_ = 0;
    uint64_t literal_ = 0;
    uint64_t repeat_ = 0;
    uint8_t value_ = 0;
};

} // namespace

uint32_t CPsdImage::ReductionFactor() const
{
    if (fitWidth_ == 0 || fitHeight_ == 0)
        return 1;
    const uint32_t across = header_.Width / fitWidth_;
    const uint32_t down = header_.Height / fitHeight_;
    return std::max<uint32_t>({across, down, 1});
}

int CPsdImage::ReadImageData()
{
    uint16_t compression = 0;
    if (!source_.ReadU16(compression))
        return PsdDecodeFault;
    if (compression == 2)
        return PsdZipCompression;
    if (compression == 3)
        return PsdZipPredictionCompression;
    if (compression > 3)
        return PsdUnknownCompression;

    const bool raw = compression == 0;
    unsigned planes = 0;
    if (int r = CheckImage(raw, planes))
        return r;
    const PsdHeader& h = header_;
    const unsigned sampleBytes = h.Depth / 8;
    const uint64_t rowBytes = uint64_t{h.Width} * sampleBytes;
    const uint64_t planeBytes = rowBytes * h.Height;
    const uint64_t total = planeBytes * planes;
    if (raw) {
        // Without every byte of the planes no picture is made.
        if (total > source_.Remaining())
            return PsdOk;
    } else {
        // The table of row lengths is not needed: the runs of all rows follow one another.
        if (!source_.Skip(uint64_t{planes} * h.Height * 2))
            return PsdDecodeFault;
        if (total > (source_.Remaining() + 2) * kMaxRunLengthExpansion)
            return PsdDecodeFault;
    }

    // Each plane the drawing uses is kept reduced, a band of rows summed at a time: the full-size
    // samples never exist together.
    const uint32_t factor = ReductionFactor();
    width_ = (h.Width + factor - 1) / factor;
    height_ = (h.Height + factor - 1) / factor;
    const bool indexed = h.Mode == PsdIndexed;
    const bool paletteUsable = colourModeData_.size() >= kPaletteBytes && resources_.IndexedColourCount >= 1;
    const unsigned used = std::min(planes, indexed ? 1u : 4u);
    const unsigned kept = indexed ? 3 : used; // an indexed plane is kept as the colours it names
    reduced_.assign(kept, std::vector<uint8_t>(size_t{width_} * height_, 0));
    std::vector<uint64_t> sums(size_t{width_} * kept, 0);
    std::vector<uint8_t> row(rowBytes);
    PackBitsRows runs(source_, planeBytes, total);
    for (unsigned plane = 0; plane < planes; ++plane) {
        if (!raw)
            if (int r = runs.StartPlane(plane))
                return r;
        for (uint32_t y = 0; y < h.Height; ++y) {
            if (raw ? !source_.ReadExact(row.data(), row.size()) : false)
                return PsdOk;
            if (!raw)
                if (int r = runs.Next(row.data(), row.size()))
                    return r;
            if (plane >= used)
                continue;
            // The first (high) byte of each sample.
            for (uint32_t column = 0; column < width_; ++column) {
                const uint32_t end = std::min(h.Width, (column + 1) * factor);
                if (indexed) {
                    uint64_t* sum = sums.data() + size_t{column} * 3;
                    for (uint32_t x = column * factor; x < end; ++x) {
                        const uint8_t i = row[size_t{x} * sampleBytes];
                        sum[0] += colourModeData_.size() >= kPaletteBytes ? colourModeData_[i] : 0;
                        sum[1] += colourModeData_.size() >= kPaletteBytes ? colourModeData_[256 + i] : 0;
                        sum[2] += colourModeData_.size() >= kPaletteBytes ? colourModeData_[512 + i] : 0;
                    }
                } else {
                    uint64_t& sum = sums[size_t{column} * kept + plane];
                    for (uint32_t x = column * factor; x < end; ++x)
                        sum += row[size_t{x} * sampleBytes];
                }
            }
            if ((y + 1) % factor != 0 && y + 1 != h.Height)
                continue;
            const uint64_t bandRows = y % factor + 1;
            const size_t outRow = size_t{y / factor} * width_;
            for (uint32_t column = 0; column < width_; ++column) {
                const uint64_t count =
                    std::min<uint64_t>(factor, h.Width - uint64_t{column} * factor) * bandRows;
                for (unsigned k = indexed ? 0 : plane; k < (indexed ? 3 : plane + 1); ++k) {
                    uint64_t& sum = sums[size_t{column} * kept + k];
                    reduced_[k][outRow + column] = static_cast<uint8_t>((sum + count / 2) / count);
                    sum = 0;
                }
            }
        }
    }
    samplesPerPixel_ = planes;
    Draw(indexed && !paletteUsable);
    reduced_.clear();
    return PsdOk;
}

void CPsdImage::Draw(bool nothingDrawn)
{
    const PsdHeader& h = header_;
    if (h.Width == 0 || h.Height == 0)
        return; // no bitmap can be made; callers test for one
    auto image = std::make_unique<RgbImage>();
    image->Width = width_;
    image->Height = height_;
    image->Stride = size_t{width_} * 3;
    image->Pixels.assign(image->Stride * height_, 0xFF);

    const unsigned step = samplesPerPixel_;
    const bool drawn = ChannelsNeeded(h.Mode) != 0 || (h.Mode == PsdMultichannel && step >= 3);
    if (drawn && !nothingDrawn) {
        for (uint32_t y = 0; y < height_; ++y) {
            for (uint32_t x = 0; x < width_; ++x) {
                const size_t at = size_t{y} * width_ + x;
                auto s = [&](unsigned plane) { return reduced_[plane][at]; };
                Rgb c;
                switch (h.Mode) {
                case PsdGrayscale:
                case PsdDuotone:
                    c = {s(0), s(0), s(0)};
                    break;
                case PsdIndexed:
                    c = {s(0), s(1), s(2)};
                    break;
                case PsdRgb:
                    c = {s(0), s(1), s(2)};
                    break;
                case PsdCmyk:
                    c = PsdInksToRgb(PsdInk(s(0)), PsdInk(s(1)), PsdInk(s(2)), PsdInk(s(3)));
                    break;
                case PsdMultichannel:
                    c = PsdInksToRgb(PsdInk(s(0)), PsdInk(s(1)), PsdInk(s(2)), step > 3 ? PsdInk(s(3)) : 0.0);
                    break;
                case PsdLab:
                    c = PsdLabToRgb(s(0), s(1), s(2));
                    break;
                }
                uint8_t* out = image->PixelAt(x, y);
                out[0] = c.R;
                out[1] = c.G;
                out[2] = c.B;
            }
        }
    }
    bitmap_ = std::move(image);
}
