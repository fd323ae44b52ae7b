#pragma once

#include <QImage>

#include <openjpeg.h>

#include <cstring>
#include <vector>

// Writes JPEG 2000 fixtures with OpenJPEG's encoder: a JP2 file or a bare codestream, lossless.
namespace jpeg2000_writer {

struct Output
{
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

inline OPJ_SIZE_T Write(void* data, OPJ_SIZE_T count, void* user)
{
    auto* out = static_cast<Output*>(user);
    if (out->bytes.size() < out->at + count)
        out->bytes.resize(out->at + count);
    std::memcpy(out->bytes.data() + out->at, data, count);
    out->at += count;
    return count;
}
inline OPJ_OFF_T Skip(OPJ_OFF_T count, void* user)
{
    auto* out = static_cast<Output*>(user);
    out->at += static_cast<size_t>(count);
    if (out->bytes.size() < out->at)
        out->bytes.resize(out->at);
    return count;
}
inline OPJ_BOOL Seek(OPJ_OFF_T position, void* user)
{
    static_cast<Output*>(user)->at = static_cast<size_t>(position);
    return OPJ_TRUE;
}

inline std::vector<uint8_t> Encode(const QImage& source, bool codestream)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    opj_image_cmptparm_t parameters[3];
    std::memset(parameters, 0, sizeof parameters);
    for (auto& component : parameters) {
        component.dx = component.dy = 1;
        component.w = static_cast<OPJ_UINT32>(image.width());
        component.h = static_cast<OPJ_UINT32>(image.height());
        component.prec = 8;
    }
    opj_image_t* picture = opj_image_create(3, parameters, OPJ_CLRSPC_SRGB);
    picture->x1 = static_cast<OPJ_UINT32>(image.width());
    picture->y1 = static_cast<OPJ_UINT32>(image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const size_t at = static_cast<size_t>(y) * image.width() + x;
            picture->comps[0].data[at] = qRed(pixel);
            picture->comps[1].data[at] = qGreen(pixel);
            picture->comps[2].data[at] = qBlue(pixel);
        }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    settings.numresolution = 3;
    opj_codec_t* codec = opj_create_compress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    opj_setup_encoder(codec, &settings, picture);
    Output output;
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &output, nullptr);
    opj_stream_set_write_function(stream, Write);
    opj_stream_set_skip_function(stream, Skip);
    opj_stream_set_seek_function(stream, Seek);
    const bool ok = opj_start_compress(codec, picture, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(picture);
    return ok ? output.bytes : std::vector<uint8_t>{};
}

} // namespace jpeg2000_writer
