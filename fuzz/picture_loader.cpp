// The whole picture loader over memory: the first byte picks the extension (and so the decoder,
// the Photoshop reader or a camera-raw locator), the rest is the file.
#include <QSize>

#include <iterator>
#include <string>

#include "ui/main/preview/windows/PictureLoader.h"

namespace {

const wchar_t* const kExtensions[] = {
    L"bmp", L"jpg", L"gif", L"png", L"ico", L"cur", L"tif", L"tga", L"pcx", L"wbmp", L"jp2", L"j2c", L"pgx",
    L"ras", L"ppm", L"psd", L"cr2", L"nef", L"raf", L"orf", L"crw", L"x3f", L"mrw",  L"dng", L"wmf",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::wstring extension = kExtensions[data[0] % std::size(kExtensions)];
    LoadedPicture picture;
    LoadPictureFromMemory(data + 1, static_cast<uint32_t>(size - 1), extension, QSize(640, 480), picture);
    return 0;
}
