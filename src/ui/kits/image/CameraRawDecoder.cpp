/*
 * Develops a camera-raw file held in memory into an 8-bit RGB QImage with LibRaw. The LibRaw
 * object is configured, the buffer is opened, and the header sizes are checked against the picture
 * caps before unpack() and dcraw_process() do the costly work. The developed bitmap is checked for
 * an 8-bit, three-channel layout, then copied out, because LibRaw's memory image is released when
 * the function returns.
 */
#include "ui/kits/image/CameraRawDecoder.h"

#include <libraw/libraw.h>

#include <memory>

#include "ui/kits/image/PictureLimits.h"

namespace {

struct ProcessedDeleter
{
    // Memory from dcraw_make_mem_image belongs to LibRaw and is returned through dcraw_clear_mem.
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

} // namespace

bool DecodeCameraRaw(const uint8_t* data, size_t size, QImage& picture)
{
    if (!data || size == 0)
        return false;
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    // Half-size output halves each side of the developed picture.
    raw->imgdata.params.half_size = 1;
    raw->imgdata.params.use_camera_wb = 1;
    // This caps the memory LibRaw may take for the raw data, so an oversized file fails inside
    // open or unpack.
    raw->imgdata.params.max_raw_memory_mb = picture_limits::kQtAllocationLimitMiB;
    // LibRaw reads through a non-const pointer but never writes the buffer.
    if (raw->open_buffer(const_cast<uint8_t*>(data), size) != LIBRAW_SUCCESS)
        return false;
    const auto& sizes = raw->imgdata.sizes;
    // Both the sensor size and the output size are checked before unpack allocates anything for
    // them.
    if (!picture_limits::IsAllowedSize(sizes.raw_width, sizes.raw_height) ||
        !picture_limits::IsAllowedSize(sizes.width, sizes.height))
        return false;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
        return false;
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, ProcessedDeleter> developed(raw->dcraw_make_mem_image(&error));
    // Only a three-colour, 8-bit bitmap matches the RGB888 layout that the QImage view assumes.
    if (!developed || error != LIBRAW_SUCCESS || developed->type != LIBRAW_IMAGE_BITMAP ||
        developed->colors != 3 || developed->bits != 8)
        return false;
    // The view only borrows the developed buffer. copy() gives the picture its own pixels before
    // the deleter frees that buffer.
    const QImage view(developed->data, developed->width, developed->height, developed->width * 3,
                      QImage::Format_RGB888);
    picture = view.copy();
    return !picture.isNull();
}
