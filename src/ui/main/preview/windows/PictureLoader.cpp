/*
 * Decodes a picture file held in memory for the picture preview, picking a route from a fixed
 * extension table. Kit formats go straight to DecodePicture, with the EXIF orientation read first
 * for JPEG, and Photoshop files go through the PSD reader. For camera-raw files a format parser
 * locates an embedded JPEG preview, which is copied, repaired where needed and decoded; only when
 * that fails is the raw data developed by the camera-raw decoder. Every failure path clears the
 * LoadedPicture, so callers see either a decoded image with its orientation or an empty one.
 */
#include "ui/main/preview/windows/PictureLoader.h"

#include <map>
#include <vector>

#include "filesystems/DataReader.h"
#include "formats/images/CrwParser.h"
#include "formats/images/PsdImage.h"
#include "formats/images/TiffParser.h"
#include "formats/images/X3fParser.h"
#include "foundation/TextUtilities.h"
#include "ui/kits/image/ExifOrientation.h"
#include "ui/kits/image/PictureDecoder.h"

namespace {

// A located embedded preview; length 0 when there is none.
struct EmbeddedPreview
{
    uint32_t Offset = 0;
    uint32_t Length = 0;
    // 1 is the orientation kept when a parser reports none; the X3f parser is never asked for one.
    uint32_t Orientation = 1;
};

EmbeddedPreview LocatePreview(PictureRoute route, const uint8_t* data, uint32_t size)
{
    // The parsers see the data read-only: a parser that wants to patch the data cannot.
    CDataReader reader;
    reader.OpenMemory(data, size);
    EmbeddedPreview preview;
    switch (route) {
    case PictureRoute::TiffRaw:
    case PictureRoute::MinoltaMrw: {
        CTiffParser parser;
        parser.Parse(reader);
        // Parse's outcome is not checked here; DecodeEmbeddedPreview bounds the reported offset
        // and length against the data.
        parser.GetPreview(preview.Offset, preview.Length, preview.Orientation);
        break;
    }
    case PictureRoute::CanonCrw: {
        CCrwParser parser;
        parser.Parse(reader);
        parser.GetPreview(preview.Offset, preview.Length, preview.Orientation);
        break;
    }
    case PictureRoute::SigmaX3f: {
        CX3fParser parser;
        parser.Parse(reader);
        parser.GetPreview(preview.Offset, preview.Length);
        break;
    }
    default:
        break;
    }
    return preview;
}

// The hint for a picture as stored: one turned a quarter is shown with its sides swapped.
QSize StoredHint(QSize hint, int orientation)
{
    // The hint is upright. For orientations 5 to 9 the stored picture lies on its side, so
    // 1920x1080 becomes 1080x1920 before the decoder compares it with the stored sides.
    return orientation >= 5 && orientation <= 9 ? hint.transposed() : hint;
}

// Decodes the embedded JPEG from a private copy. A JPEG needs at least its two-byte start marker; a
// preview that does not lie wholly inside the data is not used.
bool DecodeEmbeddedPreview(PictureRoute route, const uint8_t* data, uint32_t size,
                           const EmbeddedPreview& preview, QSize decodeHint, LoadedPicture& picture)
{
    // Offset 0 means no preview. The sum is taken in 64 bits so a large offset plus length cannot
    // wrap: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and pass.
    if (preview.Offset == 0 || preview.Length < 2 || uint64_t{preview.Offset} + preview.Length > size)
        return false;
    std::vector<uint8_t> jpeg(data + preview.Offset, data + preview.Offset + preview.Length);
    // This route always has the two start-marker bytes written over its first two bytes; the other
    // routes only get a missing first FF restored when the second byte already is D8.
    if (route == PictureRoute::MinoltaMrw) {
        jpeg[0] = 0xFF;
        jpeg[1] = 0xD8;
    } else if (jpeg[0] != 0xFF && jpeg[1] == 0xD8) {
        jpeg[0] = 0xFF; // Epson previews are stored without their first byte's FF
    }
    if (!DecodePicture(jpeg.data(), jpeg.size(), PictureFormat::Jpeg,
                       StoredHint(decodeHint, static_cast<int>(preview.Orientation)), picture.Image))
        return false;
    // Orientation is set only after a successful decode, so a failure leaves the caller's picture
    // as it was.
    picture.Orientation = static_cast<int>(preview.Orientation);
    return true;
}

bool DecodePhotoshop(const uint8_t* data, uint32_t size, QSize decodeHint, QImage& image)
{
    CPsdImage psd;
    if (!decodeHint.isEmpty())
        psd.SetFitBox(static_cast<uint32_t>(decodeHint.width()), static_cast<uint32_t>(decodeHint.height()));
    if (psd.LoadFromMemory(data, size) != 0)
        return false;
    const std::unique_ptr<RgbImage> bitmap = psd.DetachBitmap();
    if (!bitmap || bitmap->Width == 0 || bitmap->Height == 0)
        return false;
    // The view wraps the bitmap's pixels without copying; copy() gives the image its own buffer
    // before bitmap frees them on return.
    const QImage view(bitmap->Pixels.data(), static_cast<int>(bitmap->Width),
                      static_cast<int>(bitmap->Height), static_cast<qsizetype>(bitmap->Stride),
                      QImage::Format_RGB888);
    image = view.copy();
    return !image.isNull();
}

} // namespace

std::optional<PictureKind> PictureKindForExtension(const std::wstring& extension)
{
    using F = PictureFormat;
    using R = PictureRoute;
    // Built once on first call. Lookup is exact, so callers must pass the extension lower-cased.
    // The psd entry's format is unused because its route decodes through the PSD reader.
    static const std::map<std::wstring, PictureKind> kinds = {
        {L"bmp", {F::Bmp, R::Kit}},
        {L"jpg", {F::Jpeg, R::Kit}},
        {L"jpeg", {F::Jpeg, R::Kit}},
        {L"jpe", {F::Jpeg, R::Kit}},
        {L"gif", {F::Gif, R::Kit}},
        {L"png", {F::Png, R::Kit}},
        {L"ico", {F::Ico, R::Kit}},
        {L"cur", {F::Ico, R::Kit}},
        {L"tiff", {F::Tiff, R::Kit}},
        {L"tif", {F::Tiff, R::Kit}},
        {L"mef", {F::Tiff, R::Kit}},
        {L"dcr", {F::Tiff, R::Kit}},
        {L"tga", {F::Tga, R::Kit}},
        {L"pcx", {F::Pcx, R::Kit}},
        {L"wbmp", {F::Wbmp, R::Kit}},
        {L"wmf", {F::Wmf, R::Kit}},
        {L"emf", {F::Wmf, R::Kit}},
        {L"jp2", {F::Jp2, R::Kit}},
        {L"j2k", {F::Jp2, R::Kit}},
        {L"jpc", {F::Jpc, R::Kit}},
        {L"j2c", {F::Jpc, R::Kit}},
        {L"pgx", {F::Pgx, R::Kit}},
        {L"ras", {F::Ras, R::Kit}},
        {L"pnm", {F::Pnm, R::Kit}},
        {L"pgm", {F::Pnm, R::Kit}},
        {L"ppm", {F::Pnm, R::Kit}},
        {L"pbm", {F::Pnm, R::Kit}},
        {L"psd", {F::Bmp, R::Photoshop}},
        {L"cr2", {F::CameraRaw, R::TiffRaw}},
        {L"nef", {F::CameraRaw, R::TiffRaw}},
        {L"sr2", {F::CameraRaw, R::TiffRaw}},
        {L"pef", {F::CameraRaw, R::TiffRaw}},
        {L"orf", {F::CameraRaw, R::TiffRaw}},
        {L"raf", {F::CameraRaw, R::TiffRaw}},
        {L"3fr", {F::CameraRaw, R::TiffRaw}},
        {L"dng", {F::CameraRaw, R::TiffRaw}},
        {L"erf", {F::CameraRaw, R::TiffRaw}},
        {L"crw", {F::CameraRaw, R::CanonCrw}},
        {L"x3f", {F::CameraRaw, R::SigmaX3f}},
        {L"mrw", {F::CameraRaw, R::MinoltaMrw}},
    };
    const auto found = kinds.find(extension);
    if (found == kinds.end())
        return std::nullopt;
    return found->second;
}

int LoadPictureFromMemory(const uint8_t* data, uint32_t size, std::wstring extension, QSize decodeHint,
                          LoadedPicture& picture)
{
    // Cleared first so every early return leaves an empty picture with orientation 1.
    picture = LoadedPicture{};
    const std::optional<PictureKind> kind = PictureKindForExtension(ToLower(extension.c_str()));
    // The extension is checked before the data, so an unknown extension gives -1 even without
    // data.
    if (!kind)
        return -1;
    if (!data || size == 0)
        return -2;
    switch (kind->Route) {
    case PictureRoute::Photoshop:
        return DecodePhotoshop(data, size, decodeHint, picture.Image) ? 0 : -2;
    case PictureRoute::Kit: {
        if (kind->Format == PictureFormat::Jpeg) {
            // Orientation stays 1 when no EXIF orientation is found; only JPEG is searched.
            int orientation = 0;
            if (ReadExifOrientation(data, size, orientation))
                picture.Orientation = orientation;
        }
        bool tooLarge = false;
        // tooLarge lets the decoder tell a memory cap apart from a plain failure: -3 rather than
        // -2.
        if (!DecodePicture(data, size, kind->Format, StoredHint(decodeHint, picture.Orientation),
                           picture.Image, &tooLarge)) {
            picture = LoadedPicture{};
            return tooLarge ? -3 : -2;
        }
        return 0;
    }
    default: {
        const EmbeddedPreview preview = LocatePreview(kind->Route, data, size);
        if (DecodeEmbeddedPreview(kind->Route, data, size, preview, decodeHint, picture))
            return 0;
        // Without a usable embedded preview the camera-raw decoder develops the file itself.
        picture = LoadedPicture{};
        return DecodePicture(data, size, PictureFormat::CameraRaw, decodeHint, picture.Image) ? 0 : -2;
    }
    }
}
