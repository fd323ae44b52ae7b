#include "ui/kits/image/Jpeg2000Decoder.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ui/kits/image/PictureLimits.h"

namespace {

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
    if (position < 0 || static_cast<uint64_t>(position) > stream->size)
        return OPJ_FALSE;
    stream->at = static_cast<size_t>(position);
    return OPJ_TRUE;
}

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

// One component's sample at picture position (x, y), scaled to 8 bits.
uint8_t Sample(const opj_image_comp_t& component, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    const uint32_t cx = static_cast<uint32_t>(uint64_t{x} * component.w / width);
    const uint32_t cy = static_cast<uint32_t>(uint64_t{y} * component.h / height);
    int64_t value = component.data[size_t{cy} * component.w + cx];
    const unsigned precision = std::clamp<unsigned>(component.prec, 1, 31);
    if (component.sgnd)
        value += int64_t{1} << (precision - 1);
    const int64_t maxValue = (int64_t{1} << precision) - 1;
    value = std::clamp<int64_t>(value, 0, maxValue);
    return static_cast<uint8_t>(value * 255 / maxValue);
}

} // namespace

bool DecodeJpeg2000(const uint8_t* data, size_t size, QImage& picture)
{
    if (!data || size < 12)
        return false;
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
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), ReadBytes);
    opj_stream_set_skip_function(stream.get(), SkipBytes);
    opj_stream_set_seek_function(stream.get(), SeekTo);

    opj_image_t* header = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &header))
        return false;
    std::unique_ptr<opj_image_t, ImageDeleter> image(header);
    if (image->x1 <= image->x0 || image->y1 <= image->y0 || image->numcomps == 0)
        return false;
    const uint32_t width = image->x1 - image->x0;
    const uint32_t height = image->y1 - image->y0;
    // The declared size and every component's are checked before OpenJPEG allocates samples.
    if (!picture_limits::IsAllowedSize(width, height) || image->numcomps > 4)
        return false;
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return false;

    const unsigned used = image->numcomps >= 3 ? 3 : 1;
    for (unsigned c = 0; c < used; ++c) {
        const opj_image_comp_t& component = image->comps[c];
        if (!component.data || component.w == 0 || component.h == 0)
            return false;
    }
    picture = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (picture.isNull())
        return false;
    for (uint32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(static_cast<int>(y)));
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t red = Sample(image->comps[0], x, y, width, height);
            if (used == 1) {
                row[x] = qRgb(red, red, red);
            } else {
                row[x] = qRgb(red, Sample(image->comps[1], x, y, width, height),
                              Sample(image->comps[2], x, y, width, height));
            }
        }
    }
    return true;
}
