#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/kits/image/PictureFormat.h"

// How a picture extension is decoded: by the kit in a format, or through a reader of the formats
// layer first (Photoshop, and the embedded JPEG previews of camera-raw files).
enum class PictureRoute {
    Kit,
    Photoshop,
    TiffRaw, // TIFF-based camera raw: CR2, NEF, SR2, PEF, ORF, RAF, 3FR, DNG, ERF
    CanonCrw,
    SigmaX3f,
    MinoltaMrw,
};

struct PictureKind
{
    PictureFormat Format = PictureFormat::Bmp;
    PictureRoute Route = PictureRoute::Kit;
};

// The route for a lower-case extension; none for an extension the picture preview does not show.
std::optional<PictureKind> PictureKindForExtension(const std::wstring& extension);

// A decoded picture in its stored orientation, with the orientation code that turns it upright.
struct LoadedPicture
{
    QImage Image;
    int Orientation = 1;
};

// Decodes a picture held in memory, chosen by its extension (lower-cased here): 0 decoded, -1 the
// extension is not a picture's, -2 not decoded, -3 within the size caps but too large to decode
// within the preview's memory. The data is only read; a camera-raw preview that needs patching is
// patched in a private copy. A picture larger than it is shown in a box of decodeHint's size (upright)
// is decoded reduced, never below that size.
int LoadPictureFromMemory(const uint8_t* data, uint32_t size, std::wstring extension, QSize decodeHint,
                          LoadedPicture& picture);
