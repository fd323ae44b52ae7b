// The picture loader: format by extension, EXIF orientation, the Photoshop reader and camera-raw
// previews, with the data never written.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/kits/image/LargePictures.h"
#include "ui/kits/image/PictureBytes.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/windows/PictureLoader.h"

using namespace picture_bytes;
using preview_fixtures::FormatFixture;
using preview_fixtures::ReadBytes;

namespace {

// Passes an empty size hint, so pictures decode at their stored size. The tests read the result as
// follows: 0 is decoded, -1 is an extension the loader does not take, -2 is data that did not
// decode, and -3 is a picture that cannot be reduced enough.
int Load(const std::vector<uint8_t>& bytes, const std::wstring& extension, LoadedPicture& picture)
{
    return LoadPictureFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), extension, {}, picture);
}

TEST(PictureLoader, ExtensionTable)
{
    struct Case
    {
        const wchar_t* extension;
        PictureFormat format;
        PictureRoute route;
    };
    // Each extension maps to a format and to the route that reads it. The Photoshop document comes
    // out as Bmp through its own reader. Camera raws share one format but split by container:
    // TIFF-based, Canon CRW, Sigma X3F or Minolta MRW.
    const Case known[] = {
        {L"jpe", PictureFormat::Jpeg, PictureRoute::Kit},
        {L"j2c", PictureFormat::Jpc, PictureRoute::Kit},
        {L"j2k", PictureFormat::Jp2, PictureRoute::Kit},
        {L"mef", PictureFormat::Tiff, PictureRoute::Kit},
        {L"dcr", PictureFormat::Tiff, PictureRoute::Kit},
        {L"cur", PictureFormat::Ico, PictureRoute::Kit},
        {L"pbm", PictureFormat::Pnm, PictureRoute::Kit},
        {L"ras", PictureFormat::Ras, PictureRoute::Kit},
        {L"emf", PictureFormat::Wmf, PictureRoute::Kit},
        {L"psd", PictureFormat::Bmp, PictureRoute::Photoshop},
        {L"raf", PictureFormat::CameraRaw, PictureRoute::TiffRaw},
        {L"crw", PictureFormat::CameraRaw, PictureRoute::CanonCrw},
        {L"x3f", PictureFormat::CameraRaw, PictureRoute::SigmaX3f},
        {L"mrw", PictureFormat::CameraRaw, PictureRoute::MinoltaMrw},
    };
    for (const Case& c : known) {
        const auto kind = PictureKindForExtension(c.extension);
        // Stops this case before the empty optional would be dereferenced below.
        ASSERT_TRUE(kind.has_value()) << c.extension;
        EXPECT_EQ(kind->Format, c.format);
        EXPECT_EQ(kind->Route, c.route);
    }
    LoadedPicture picture;
    const std::vector<uint8_t> png = Encode(Gradient(4, 4), "png");
    // The same valid PNG is refused with -1 under each of these names, the empty one included, so
    // refusal rests on the extension alone. This holds even for arw, which is absent although
    // other raws are listed.
    for (const wchar_t* other : {L"arw", L"dib", L"pdd", L"ani", L"", L"txt"})
        EXPECT_EQ(Load(png, other, picture), -1) << other;
    EXPECT_EQ(Load(png, L"PNG", picture), 0) << "extensions are lower-cased first";
    // A PNG named jpg goes to the JPEG decoder and fails with -2, so the content is never sniffed
    // to pick another decoder.
    EXPECT_EQ(Load(png, L"jpg", picture), -2) << "the extension decides the decoder";
    // Empty data under a known extension reaches the decoder and fails there with -2, not with -1.
    EXPECT_EQ(Load({}, L"png", picture), -2);
}

TEST(PictureLoader, JpegsCarryTheirExifOrientation)
{
    LoadedPicture picture;
    // Each of the eight EXIF codes comes back in Orientation while the image keeps its stored 30 x
    // 20, so turning it is left to whoever shows it.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        ASSERT_EQ(Load(JpegWithOrientation(Gradient(30, 20), orientation), L"JPG", picture), 0);
        EXPECT_EQ(picture.Orientation, orientation);
        EXPECT_EQ(picture.Image.size(), QSize(30, 20)) << "decoded as stored";
    }
    // A JPEG without an EXIF block reports orientation 1, not 0.
    ASSERT_EQ(Load(Encode(Gradient(30, 20), "jpeg"), L"jpeg", picture), 0);
    EXPECT_EQ(picture.Orientation, 1);
}

TEST(PictureLoader, ProjectSamplesDecode)
{
    struct Case
    {
        const char* file;
        const wchar_t* extension;
    };
    LoadedPicture picture;
    // The samples include an animated GIF and a run-length-compressed Photoshop file beside the
    // single-frame formats.
    for (const Case& c : {Case{"samples/picture.jpg", L"jpg"}, Case{"samples/picture.png", L"png"},
                          Case{"samples/picture.gif", L"gif"}, Case{"samples/animation.gif", L"gif"},
                          Case{"samples/picture.bmp", L"bmp"}, Case{"samples/icon.ico", L"ico"},
                          Case{"samples/plain.tif", L"tif"}, Case{"samples/picture.ppm", L"ppm"},
                          Case{"samples/picture-rle.psd", L"psd"}}) {
        EXPECT_EQ(Load(FormatFixture(c.file), c.extension, picture), 0) << c.file;
        EXPECT_FALSE(picture.Image.isNull()) << c.file;
    }
}

// A TIFF-based raw file whose first directory points at an embedded JPEG strip.
std::vector<uint8_t> RawWithPreview(const std::vector<uint8_t>& jpeg, uint32_t declaredLength,
                                    int orientation)
{
    // This is a little-endian TIFF header: "II", magic 42, first directory at offset 8, then that
    // directory's entry count of 4.
    std::vector<uint8_t> raw = {'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0};
    // Each 12-byte entry holds the tag, the type, a count of 1, and the value inline in its last
    // four bytes, all little-endian.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        const uint8_t bytes[12] = {static_cast<uint8_t>(tag),
                                   static_cast<uint8_t>(tag >> 8),
                                   static_cast<uint8_t>(type),
                                   0,
                                   1,
                                   0,
                                   0,
                                   0,
                                   static_cast<uint8_t>(value),
                                   static_cast<uint8_t>(value >> 8),
                                   static_cast<uint8_t>(value >> 16),
                                   static_cast<uint8_t>(value >> 24)};
        raw.insert(raw.end(), bytes, bytes + 12);
    };
    // The JPEG starts after the header (8), the count (2), four entries (48) and the
    // next-directory offset (4): 8 + 2 + 48 + 4 = 62.
    const uint32_t offset = 8 + 2 + 4 * 12 + 4;
    entry(0x0103, 3, 6); // JPEG compression
    entry(0x0112, 3, static_cast<uint32_t>(orientation));
    entry(0x0201, 4, offset); // JPEGInterchangeFormat and its length
    // The length is written as given, so a caller can claim more bytes than the JPEG appended
    // after it.
    entry(0x0202, 4, declaredLength);
    // A zero next-directory offset ends the chain, leaving the JPEG exactly at offset 62.
    raw.insert(raw.end(), {0, 0, 0, 0});
    raw.insert(raw.end(), jpeg.begin(), jpeg.end());
    return raw;
}

TEST(PictureLoader, CameraRawShowsItsEmbeddedPreviewOnlyWhenItLiesInTheData)
{
    const std::vector<uint8_t> jpeg = Encode(Gradient(40, 30), "jpeg", 90);
    LoadedPicture picture;
    const std::vector<uint8_t> raw = RawWithPreview(jpeg, static_cast<uint32_t>(jpeg.size()), 6);
    // The cr2 extension sends this TIFF-based file to its embedded preview. The size stays the
    // JPEG's own 40 x 30, with orientation 6 taken from the 0x0112 entry.
    ASSERT_EQ(Load(raw, L"cr2", picture), 0);
    EXPECT_EQ(picture.Image.size(), QSize(40, 30));
    EXPECT_EQ(picture.Orientation, 6);
    // A preview said to run past the data is not decoded; the raw decoder makes nothing of the rest.
    EXPECT_EQ(Load(RawWithPreview(jpeg, static_cast<uint32_t>(jpeg.size()) + 100, 6), L"cr2", picture), -2);
}

TEST(PictureLoader, RealCameraRawPreviewsAndTheDataStaysUnchanged)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto folder = ondrevo::test::TestDataDir() / "formats" / "raw";
    LoadedPicture picture;
    for (const char* name : {"FujiFilm.raf", "SigmaDP2.x3f", "Minolta.mrw", "CanonRaw.cr2", "Nikon.nef"}) {
        const std::vector<uint8_t> bytes = ReadBytes(folder / name);
        // The copy is compared byte for byte after loading, to show nothing was written through
        // the pointer passed in.
        const std::vector<uint8_t> before = bytes;
        // The ASCII file name is widened one char at a time, then everything after its last dot is
        // kept as the extension.
        std::wstring extension(name, name + std::strlen(name));
        extension = extension.substr(extension.rfind(L'.') + 1);
        const int result = Load(bytes, extension, picture);
        // For this mixed set, either a preview or a failure to decode is accepted. Only RAF and
        // X3F must decode, as checked below.
        EXPECT_TRUE(result == 0 || result == -2) << name;
        EXPECT_EQ(bytes, before) << name << ": the loader never writes the data";
    }
    EXPECT_EQ(Load(ReadBytes(folder / "FujiFilm.raf"), L"raf", picture), 0);
    EXPECT_EQ(Load(ReadBytes(folder / "SigmaDP2.x3f"), L"x3f", picture), 0);
    for (const char* name : {"4x4_8bit_rgb.psd", "4x4_8bit_grayscale.psd", "1layer.psd"}) {
        EXPECT_EQ(Load(ReadBytes(ondrevo::test::TestDataDir() / "formats" / "psd" / name), L"psd", picture),
                  0)
            << name;
        EXPECT_FALSE(picture.Image.isNull());
    }
}

TEST(PictureLoader, MrwPreviewOfOneByteAtTheEndIsNotUsed)
{
    // An MRW whose TTW block's TIFF points a one-byte preview at the data's last byte: the loader
    // would have to write past the data to patch its start marker.
    std::vector<uint8_t> tiff = RawWithPreview({0xD8}, 1, 1);
    // The MRW header is a zero byte and "MRM", then a big-endian length of the blocks after it,
    // filled in once known.
    std::vector<uint8_t> mrw = {0, 'M', 'R', 'M', 0, 0, 0, 0};
    // The TTW block is its name followed by the big-endian size of the TIFF it wraps.
    std::vector<uint8_t> ttw = {0, 'T', 'T', 'W'};
    AppendBe32(ttw, static_cast<uint32_t>(tiff.size()));
    mrw.insert(mrw.end(), ttw.begin(), ttw.end());
    mrw.insert(mrw.end(), tiff.begin(), tiff.end());
    // The TTW block is 8 bytes of name and size plus the 63-byte TIFF (62 + 1), so 71.
    const uint32_t blocks = static_cast<uint32_t>(ttw.size() + tiff.size());
    mrw[4] = static_cast<uint8_t>(blocks >> 24);
    mrw[5] = static_cast<uint8_t>(blocks >> 16);
    mrw[6] = static_cast<uint8_t>(blocks >> 8);
    mrw[7] = static_cast<uint8_t>(blocks);
    const std::vector<uint8_t> before = mrw;
    LoadedPicture picture;
    // The preview is refused with -2 and the bytes come back unchanged.
    EXPECT_EQ(Load(mrw, L"mrw", picture), -2);
    EXPECT_EQ(mrw, before);
}

// Large pictures are decoded at about the size shown in a box of the hint's size, upright: a picture
// turned a quarter by its orientation is reduced by its stored sides against the hint's swapped ones.
TEST(PictureLoader, LargePicturesDecodeAtTheSizeTheirUprightPictureIsShown)
{
    LoadedPicture picture;
    // The stored 1600 x 800 is upright 800 x 1600 under orientation 6. Against the 400 x 800 hint
    // that is half on each side, so decoding stops at the stored sides halved: 800 x 400.
    const std::vector<uint8_t> turned = JpegWithOrientation(Gradient(1600, 800), 6);
    ASSERT_EQ(LoadPictureFromMemory(turned.data(), static_cast<uint32_t>(turned.size()), L"jpg",
                                    QSize(400, 800), picture),
              0);
    EXPECT_EQ(picture.Orientation, 6);
    EXPECT_EQ(picture.Image.size(), QSize(800, 400)) << "upright 400 x 800 fills the box";
    const std::vector<uint8_t> jpeg = Encode(Gradient(1600, 800), "jpeg", 90);
    // Orientation 8 is also a quarter turn, so the camera preview path reduces to the same 800 x
    // 400.
    const std::vector<uint8_t> raw = RawWithPreview(jpeg, static_cast<uint32_t>(jpeg.size()), 8);
    ASSERT_EQ(LoadPictureFromMemory(raw.data(), static_cast<uint32_t>(raw.size()), L"cr2", QSize(400, 800),
                                    picture),
              0);
    EXPECT_EQ(picture.Image.size(), QSize(800, 400)) << "a camera preview turned by its directory";

    // A Photoshop document of 1024 x 1024 shown in 256 x 256.
    const std::filesystem::path folder = LargePictures(1024);
    const std::vector<uint8_t> psd = ReadBytes(folder / "psd-rgb-rle.psd");
    ASSERT_EQ(LoadPictureFromMemory(psd.data(), static_cast<uint32_t>(psd.size()), L"psd", QSize(256, 256),
                                    picture),
              0);
    // 1024 against 256 is a quarter on each side. The centre pixel checks that the colour survives
    // the reduction.
    ASSERT_EQ(picture.Image.size(), QSize(256, 256));
    EXPECT_EQ(picture.Image.pixel(128, 128), qRgb(40, 90, 200));

    // A codestream that cannot be reduced enough is told apart from one that does not decode.
    const std::vector<uint8_t> flat = ReadBytes(folder / "jpeg2000-flat-8192.j2k");
    // The result -3 differs from -2 so that the window can say the picture is too large rather
    // than show nothing. The image is left null either way.
    EXPECT_EQ(LoadPictureFromMemory(flat.data(), static_cast<uint32_t>(flat.size()), L"j2k", QSize(800, 600),
                                    picture),
              -3);
    EXPECT_TRUE(picture.Image.isNull());
}

} // namespace
