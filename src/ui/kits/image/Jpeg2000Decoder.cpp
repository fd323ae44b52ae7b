/*
 * Decodes JPEG 2000 from memory with OpenJPEG into an RGB QImage. The data is served to OpenJPEG
 * through read, skip and seek callbacks over a MemoryStream. The header is read first, so its size
 * and component count are checked and a number of resolution levels are dropped before any samples
 * exist. The samples the decode will need are then estimated against a fixed budget. After
 * decoding, ComponentReader scales each component to 8 bits, one row at a time, and CReducedRows
 * averages those rows down to the size the hint asks for.
 */
#include "ui/kits/image/Jpeg2000Decoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ui/kits/image/PictureLimits.h"
#include "ui/kits/image/PictureReduction.h"

namespace {

// The most sample memory a decode may take; a codestream that cannot be reduced below it is refused.
constexpr uint64_t kSampleBudgetBytes = uint64_t{128} << 20;

// Read position over caller-owned bytes. It must outlive the stream, which takes no ownership of
// it.
struct MemoryStream
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    const size_t left = stream->size - stream->at;
    // OpenJPEG takes -1 from a read callback as the end of the stream.
    if (left == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t taken = std::min<size_t>(count, left);
    std::memcpy(buffer, stream->data + stream->at, taken);
    stream->at += taken;
    return taken;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    if (count < 0) {
        // Skips are clamped to the data and report how far they actually moved, in either
        // direction.
        const size_t back = std::min<size_t>(static_cast<size_t>(-count), stream->at);
        stream->at -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const size_t ahead = std::min<size_t>(static_cast<size_t>(count), stream->size - stream->at);
    stream->at += ahead;
    return static_cast<OPJ_OFF_T>(ahead);
}

OPJ_BOOL SeekTo(OPJ_OFF_T position, void* user)
{
    auto* stream = static_cast<MemoryStream*>(user);
    // Seeking to exactly the end is allowed. It leaves nothing left to read.
    if (position < 0 || static_cast<uint64_t>(position) > stream->size)
        return OPJ_FALSE;
    stream->at = static_cast<size_t>(position);
    return OPJ_TRUE;
}

// Silences OpenJPEG's messages; failures are reported only through return values.
void Quiet(const char*, void*) {}

struct CodecDeleter
{
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter
{
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// One component's samples scaled to 8 bits, row by row, for a picture of width x height (each
// component may be subsampled: its sample for a picture pixel is the one that covers it).
class ComponentReader
{
public:
    // Precomputes, for each picture column, the component column that covers it. For example, a
    // component 500 wide behind a picture 1000 wide maps x = 3 to column 3 * 500 / 1000 = 1.
    ComponentReader(const opj_image_comp_t& component, uint32_t width, uint32_t height)
        : component_(component), height_(height), columns_(width)
    {
        for (uint32_t x = 0; x < width; ++x)
            columns_[x] = static_cast<uint32_t>(uint64_t{x} * component.w / width);
        // Precision is clamped so that the shifts below stay inside int64.
        const unsigned precision = std::clamp<unsigned>(component.prec, 1, 31);
        // Signed samples are shifted up by half the range; for 12 bits, -2048 becomes 0.
        offset_ = component.sgnd ? int64_t{1} << (precision - 1) : 0;
        maxValue_ = (int64_t{1} << precision) - 1;
    }

    const OPJ_INT32* Row(uint32_t y) const
    {
        // Rows are mapped the same way as columns, by proportion of the component's height.
        const uint32_t cy = static_cast<uint32_t>(uint64_t{y} * component_.h / height_);
        return component_.data + size_t{cy} * component_.w;
    }
    uint8_t At(const OPJ_INT32* row, uint32_t x) const
    {
        const int64_t value = std::clamp<int64_t>(int64_t{row[columns_[x]]} + offset_, 0, maxValue_);
        // Scales the full range onto 0 to 255. At 12 bits, 4095 gives 255 and 2048 gives 127.
        return static_cast<uint8_t>(value * 255 / maxValue_);
    }

private:
    // A reference into the image's components, so the image must stay alive while the readers are
    // used.
    const opj_image_comp_t& component_;
    uint32_t height_;
    std::vector<uint32_t> columns_;
    int64_t offset_ = 0;
    int64_t maxValue_ = 1;
};

struct CodestreamInfoDeleter
{
    // opj_destroy_cstr_info takes the pointer's address.
    void operator()(opj_codestream_info_v2_t* info) const { opj_destroy_cstr_info(&info); }
};

// The fewest resolutions any component of the main header keeps: OpenJPEG can drop one less.
uint32_t FewestResolutions(opj_codec_t* codec, uint32_t components)
{
    // The info reflects the main header only; tiles are not consulted.
    std::unique_ptr<opj_codestream_info_v2_t, CodestreamInfoDeleter> info(opj_get_cstr_info(codec));
    if (!info || !info->m_default_tile_info.tccp_info)
        return 1;
    uint32_t fewest = UINT32_MAX;
    for (uint32_t c = 0; c < components && c < info->nbcomps; ++c)
        fewest = std::min(fewest, info->m_default_tile_info.tccp_info[c].numresolutions);
    // Returning 1 when nothing is known means the caller drops no levels.
    return fewest == UINT32_MAX || fewest == 0 ? 1 : fewest;
}

} // namespace

bool DecodeJpeg2000(const uint8_t* data, size_t size, QSize decodeHint, QImage& picture, bool* tooLarge)
{
    if (!data || size < 12)
        return false;
    // Tells the formats apart by content: only a bare codestream begins FF 4F; anything else is
    // tried as JP2.
    const bool codestream = data[0] == 0xFF && data[1] == 0x4F;
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_decompress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    if (!codec)
        return false;
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return false;

    MemoryStream memory{data, size};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return false;
    opj_stream_set_user_data(stream.get(), &memory, nullptr);
    // The length lets OpenJPEG know where the data ends.
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), ReadBytes);
    opj_stream_set_skip_function(stream.get(), SkipBytes);
    opj_stream_set_seek_function(stream.get(), SeekTo);

    opj_image_t* header = nullptr;
    // Reads the headers only; no sample memory is allocated yet.
    if (!opj_read_header(stream.get(), codec.get(), &header))
        return false;
    std::unique_ptr<opj_image_t, ImageDeleter> image(header);
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0)
        return false;
    // Width and height come from the image area's corners, which may not start at zero.
    const uint32_t width = image->x1 - image->x0;
    const uint32_t height = image->y1 - image->y0;
    // The declared size and every component's are checked before OpenJPEG allocates samples.
    if (!picture_limits::IsAllowedSize(width, height) || image->numcomps > 4)
        return false;
    // OpenJPEG leaves out the finest resolutions, halving the picture each; what is left over is
    // averaged away afterwards.
    const uint32_t factor = picture_reduction::Factor(width, height, decodeHint);
    const uint32_t resolutions = FewestResolutions(codec.get(), image->numcomps);
    uint32_t dropped = 0;
    // Each dropped level halves the picture, so dropping dropped+1 levels is only done when the
    // factor reaches 2^(dropped+1), and at least one resolution is always kept. With factor 5 and
    // 6 resolutions, the loop stops at dropped = 2, a reduction of 4.
    while (dropped + 1 < resolutions && dropped < 30 && (2u << dropped) <= factor)
        ++dropped;
    // Must be set before opj_decode; afterwards it has no effect on the samples allocated.
    if (dropped > 0 && !opj_set_decoded_resolution_factor(codec.get(), dropped))
        return false;
    // OpenJPEG holds a 32-bit sample per pixel and component, about twice over while it decodes.
    uint64_t samples = 0;
    for (uint32_t c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& component = image->comps[c];
        // Subsampled components hold ceil(size / step) samples per side: width 4000 with dx 2
        // gives 2000.
        const uint64_t componentWidth = (uint64_t{width} + component.dx - 1) / std::max(component.dx, 1u);
        const uint64_t componentHeight = (uint64_t{height} + component.dy - 1) / std::max(component.dy, 1u);
        // Each dropped level halves a side, rounding up: 2000 with two levels dropped gives 500.
        samples += ((componentWidth + (1u << dropped) - 1) >> dropped) *
                   ((componentHeight + (1u << dropped) - 1) >> dropped);
    }
    // The 128 MiB budget allows about 33.5 million 4-byte samples in all components together.
    if (samples * sizeof(OPJ_INT32) > kSampleBudgetBytes) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return false;

    // Only the first three components are used (or one, for fewer than three), so alpha and a
    // second grey component are ignored.
    const unsigned used = image->numcomps >= 3 ? 3 : 1;
    for (unsigned c = 0; c < used; ++c) {
        const opj_image_comp_t& component = image->comps[c];
        // The decode can succeed yet leave a component without samples; such a picture is refused.
        if (!component.data || component.w == 0 || component.h == 0)
            return false;
    }
    // The picture size after dropping the levels, as picture_reduction::Reduced computes it from
    // the scale 2^dropped.
    const uint32_t shownWidth = picture_reduction::Reduced(width, 1u << dropped);
    const uint32_t shownHeight = picture_reduction::Reduced(height, 1u << dropped);
    std::vector<ComponentReader> readers;
    for (unsigned c = 0; c < used; ++c)
        readers.emplace_back(image->comps[c], shownWidth, shownHeight);
    // Whatever reduction the dropped levels did not cover is averaged away by CReducedRows.
    const uint32_t rest = picture_reduction::Factor(shownWidth, shownHeight, decodeHint);
    CReducedRows rows;
    if (!rows.Start(shownWidth, shownHeight, rest, false))
        return false;
    std::vector<QRgb> line(shownWidth);
    for (uint32_t y = 0; y < shownHeight; ++y) {
        // Each component may be subsampled differently, so each reader maps the same picture row
        // to its own row.
        const OPJ_INT32* first = readers[0].Row(y);
        if (used == 1) {
            for (uint32_t x = 0; x < shownWidth; ++x) {
                const uint8_t grey = readers[0].At(first, x);
                line[x] = qRgb(grey, grey, grey);
            }
        } else {
            const OPJ_INT32* second = readers[1].Row(y);
            const OPJ_INT32* third = readers[2].Row(y);
            for (uint32_t x = 0; x < shownWidth; ++x)
                line[x] = qRgb(readers[0].At(first, x), readers[1].At(second, x), readers[2].At(third, x));
        }
        rows.AddRow(line.data());
    }
    image.reset(); // the samples go before the picture is handed on
    picture = rows.Finish();
    return !picture.isNull();
}
