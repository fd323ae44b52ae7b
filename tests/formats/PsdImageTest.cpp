/*
 * Tests CPsdImage on Photoshop documents assembled byte by byte by PsdBuilder, and on real files
 * from the test data. Build writes the sections in file order: a 26-byte header, then
 * length-prefixed colour-mode data, resources and layers, then a compression field and the image
 * data. Each test alters one field or section and checks either the decoder's result code or the
 * pixels of the bitmap. Decode pairs each result code with the detached bitmap, so every refusal
 * is also checked to leave no image behind.
 */
#include "formats/images/PsdImage.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v as two big-endian bytes, the byte order every multi-byte field in
// Build uses.
void PutU16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// Writes the high half and then the low half, so v goes out as four big-endian bytes.
void PutU32(Bytes& b, uint32_t v)
{
    PutU16(b, v >> 16);
    PutU16(b, v & 0xFFFF);
}

void PutBytes(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// Writes a Photoshop document section by section; each test changes the part it is about.
struct PsdBuilder
{
    // The defaults describe a 2 by 2, three-channel, 8-bit RGB image without compression. Twelve
    // bytes of image data, one 4-byte plane per channel, make it a complete document.
    uint16_t Version = 1;
    uint16_t Channels = 3;
    uint32_t Width = 2;
    uint32_t Height = 2;
    uint16_t Depth = 8;
    uint16_t Mode = PsdRgb;
    Bytes ColourModeData;
    Bytes Resources;
    // Added to the real length of the resource blocks when that length is written, so a test can
    // announce more or fewer bytes than the blocks hold.
    int64_t ResourcesLengthDelta = 0;
    Bytes Layers;
    uint16_t Compression = 0;
    Bytes ImageData;

    // Each block is the four-byte tag, the id, a two-byte empty name, a 32-bit data length and the
    // data. The data is padded to an even length, so a 4-byte block takes 16 bytes and a 16-byte
    // block takes 28.
    void AddResource(uint16_t id, const Bytes& data)
    {
        Resources.insert(Resources.end(), {'8', 'B', 'I', 'M'});
        PutU16(Resources, id);
        PutU16(Resources, 0); // empty name, padded to two bytes
        PutU32(Resources, static_cast<uint32_t>(data.size()));
        PutBytes(Resources, data);
        if (data.size() % 2)
            Resources.push_back(0);
    }

    // Header bytes: signature 4, version 2, six zero bytes, channels 2, height 4, width 4, depth 2
    // and mode 2, which makes 26 bytes. Height is written before width.
    Bytes Build() const
    {
        Bytes b = {'8', 'B', 'P', 'S'};
        PutU16(b, Version);
        b.insert(b.end(), 6, 0);
        PutU16(b, Channels);
        PutU32(b, Height);
        PutU32(b, Width);
        PutU16(b, Depth);
        PutU16(b, Mode);
        PutU32(b, static_cast<uint32_t>(ColourModeData.size()));
        PutBytes(b, ColourModeData);
        // The cast runs after ResourcesLengthDelta is added, so a negative delta lowers the
        // written length. With one 16-byte resource block and a delta of -2, the field reads 14.
        PutU32(b, static_cast<uint32_t>(Resources.size() + ResourcesLengthDelta));
        PutBytes(b, Resources);
        PutU32(b, static_cast<uint32_t>(Layers.size()));
        PutBytes(b, Layers);
        PutU16(b, Compression);
        PutBytes(b, ImageData);
        return b;
    }
};

struct Loaded
{
    int Result = 0;
    std::unique_ptr<RgbImage> Image;
};

// The bitmap is detached whatever the result, so a caller can check that a refused document
// produced no image.
Loaded Decode(const Bytes& data)
{
    CPsdImage psd;
    Loaded out;
    out.Result = psd.LoadFromMemory(data.data(), data.size());
    out.Image = psd.DetachBitmap();
    return out;
}

std::vector<uint8_t> PixelOf(const RgbImage& image, uint32_t x, uint32_t y)
{
    const uint8_t* p = image.PixelAt(x, y);
    return {p[0], p[1], p[2]};
}

// A 64-bit FNV-1a hash over the first Width * 3 bytes of each row, reached through Stride, so any
// bytes between the end of a row and the next row do not change the hash.
uint64_t Fnv1a(const RgbImage& image)
{
    uint64_t h = 0xcbf29ce484222325;
    for (uint32_t y = 0; y < image.Height; ++y)
        for (size_t i = 0; i < size_t{image.Width} * 3; ++i)
            h = (h ^ image.Pixels[y * image.Stride + i]) * 0x100000001b3;
    return h;
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A palette that maps index i to (i, 255 - i, 7).
Bytes TestPalette()
{
    // The palette is planar: 256 red bytes, then 256 green bytes, then 256 blue bytes. Index 3
    // maps to (3, 252, 7) and index 200 maps to (200, 55, 7).
    Bytes p(768);
    for (int i = 0; i < 256; ++i) {
        p[i] = static_cast<uint8_t>(i);
        p[256 + i] = static_cast<uint8_t>(255 - i);
        p[512 + i] = 7;
    }
    return p;
}

} // namespace

TEST(PsdImage, RefusesEachDamagedSectionWithItsCode)
{
    struct Case
    {
        const char* what;
        std::function<void(PsdBuilder&)> change;
        int expected;
    };
    const Case cases[] = {
        {"large document (version 2)", [](PsdBuilder& b) { b.Version = 2; }, PsdHeaderFailed},
        {"resources length longer than the blocks",
         [](PsdBuilder& b) {
             // A 4-byte resource block takes 16 bytes. A delta of +2 or -2 makes the section
             // length disagree with the blocks it holds.
             b.AddResource(1037, {0, 0, 0, 30});
             b.ResourcesLengthDelta = 2;
         },
         PsdResourcesFailed},
        {"resources length shorter than the blocks",
         [](PsdBuilder& b) {
             b.AddResource(1037, {0, 0, 0, 30});
             b.ResourcesLengthDelta = -2;
         },
         PsdResourcesFailed},
        {"thumbnail block without its head", [](PsdBuilder& b) { b.AddResource(1036, Bytes(20, 0)); },
         PsdResourcesFailed},
        {"ZIP compression", [](PsdBuilder& b) { b.Compression = 2; }, PsdZipCompression},
        {"ZIP with prediction", [](PsdBuilder& b) { b.Compression = 3; }, PsdZipPredictionCompression},
        {"unknown compression", [](PsdBuilder& b) { b.Compression = 4; }, PsdUnknownCompression},
        {"1-bit depth", [](PsdBuilder& b) { b.Depth = 1; }, PsdDepthOneBit},
        {"32-bit depth", [](PsdBuilder& b) { b.Depth = 32; }, PsdDepthUnsupported},
        {"raw bitmap mode, even at 1 bit",
         [](PsdBuilder& b) {
             b.Mode = PsdBitmap;
             b.Depth = 1;
         },
         PsdModeNotDrawn},
        {"raw mode 10", [](PsdBuilder& b) { b.Mode = 10; }, PsdModeNotDrawn},
        {"raw indexed without colour count",
         [](PsdBuilder& b) {
             b.Mode = PsdIndexed;
             b.Channels = 1;
             b.ColourModeData = TestPalette();
         },
         PsdIndexedWithoutPalette},
        {"width past the format's limit", [](PsdBuilder& b) { b.Width = 30001; }, PsdDecodeFault},
        {"buffer past the cap",
         [](PsdBuilder& b) {
             // The width and height stay within the per-side limit of the previous case; only the
             // size of the whole buffer, through the 56 channels, is meant to be refused.
             b.Width = b.Height = 30000;
             b.Channels = 56;
         },
         PsdDecodeFault},
        {"RGB with one channel", [](PsdBuilder& b) { b.Channels = 1; }, PsdDecodeFault},
        {"no channels", [](PsdBuilder& b) { b.Channels = 0; }, PsdDecodeFault},
    };
    for (const Case& c : cases) {
        PsdBuilder b;
        // Each case starts from a complete default document with twelve 0x40 bytes, so the only
        // fault left is the one its lambda introduces.
        b.ImageData.assign(12, 0x40);
        c.change(b);
        const Loaded loaded = Decode(b.Build());
        EXPECT_EQ(loaded.Result, c.expected) << c.what;
        EXPECT_EQ(loaded.Image, nullptr) << c.what;
    }
}

TEST(PsdImage, RefusesColourModeDataLongerThanTheFile)
{
    PsdBuilder b;
    b.ColourModeData = {1, 2, 3, 4};
    // The header is 26 bytes, so offset 26 is the high byte of the big-endian colour-mode length.
    // Setting it to 0x7F makes the length far exceed the bytes that follow.
    Bytes data = b.Build();
    data[26] = 0x7F; // announces 2 GiB: refused before anything is allocated from it
    EXPECT_EQ(Decode(data).Result, PsdColourModeDataFailed);
}

TEST(PsdImage, TruncatedDocumentsEndWithTheSectionCode)
{
    PsdBuilder b;
    b.AddResource(1005, Bytes(16, 1));
    b.Layers = {0, 0, 0, 0};
    b.ImageData.assign(12, 0x40);
    const Bytes whole = b.Build();
    ASSERT_EQ(Decode(whole).Result, PsdOk);
    // The whole document is 26 + 4 + 32 + 8 + 2 + 12 = 84 bytes, and every cut from 0 to 83 bytes
    // is decoded. A cut of exactly 70 bytes ends where the layer section ends, yet still expects
    // the layer-section code. A cut of 71 holds half of the compression field and expects the
    // decode fault.
    for (size_t length = 0; length < whole.size(); ++length) {
        const Bytes cut(whole.begin(), whole.begin() + length);
        const Loaded loaded = Decode(cut);
        // Header 26 bytes, colour-mode length 4, resources 4 + 28, layers 4 + 4, compression 2.
        int expected = PsdOk; // raw planes cut short: no picture
        if (length < 26)
            expected = PsdHeaderFailed;
        else if (length < 30)
            expected = PsdColourModeDataFailed;
        else if (length < 62)
            expected = PsdResourcesFailed;
        else if (length <= 70)
            expected = PsdLayerSectionFailed;
        else if (length == 71)
            expected = PsdDecodeFault;
        EXPECT_EQ(loaded.Result, expected) << length;
        EXPECT_EQ(loaded.Image, nullptr) << length;
    }
}

TEST(PsdImage, DrawsRawSamplesOfEachMode)
{
    struct Case
    {
        const char* what;
        uint16_t mode, channels, depth;
        Bytes planes;
        std::vector<uint8_t> firstPixel, lastPixel;
    };
    // Each case is a 2 by 2 image, so pixel (0, 0) comes from the first sample of each plane and
    // pixel (1, 1) from the last. With 16-bit depth a sample is two big-endian bytes, so 0x12 0xFF
    // reads as 0x12.
    const Case cases[] = {
        {"grey", PsdGrayscale, 1, 8, {0, 50, 100, 200}, {0, 0, 0}, {200, 200, 200}},
        {"16-bit grey shows the high byte",
         PsdGrayscale,
         1,
         16,
         {0x12, 0xFF, 0, 0, 0, 0, 0xAB, 0x01},
         {0x12, 0x12, 0x12},
         {0xAB, 0xAB, 0xAB}},
        {"duotone as grey", PsdDuotone, 1, 8, {9, 0, 0, 8}, {9, 9, 9}, {8, 8, 8}},
        {"RGB ignores a fourth plane",
         PsdRgb,
         4,
         8,
         {1, 0, 0, 4, 5, 0, 0, 8, 9, 0, 0, 12},
         {1, 5, 9},
         {4, 8, 12}},
        {"16-bit RGB by the high bytes",
         PsdRgb,
         3,
         16,
         {0x10, 9, 0, 0, 0, 0, 0x11, 9, 0x20, 9, 0, 0, 0, 0, 0x21, 9, 0x30, 9, 0, 0, 0, 0, 0x31, 9},
         {0x10, 0x20, 0x30},
         {0x11, 0x21, 0x31}},
        {"CMYK without ink is nearly white", PsdCmyk, 4, 8, Bytes(16, 255), {253, 253, 253}, {253, 253, 253}},
        {"CMYK full ink is black", PsdCmyk, 4, 8, Bytes(16, 0), {0, 0, 0}, {0, 0, 0}},
        {"multichannel without black",
         PsdMultichannel,
         3,
         8,
         Bytes(12, 255),
         {254, 254, 254},
         {254, 254, 254}},
        {"Lab mid grey",
         PsdLab,
         3,
         8,
         {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128},
         {119, 119, 119},
         {119, 119, 119}},
    };
    for (const Case& c : cases) {
        PsdBuilder b;
        b.Mode = c.mode;
        b.Channels = c.channels;
        b.Depth = c.depth;
        b.ImageData = c.planes;
        const Loaded loaded = Decode(b.Build());
        ASSERT_EQ(loaded.Result, PsdOk) << c.what;
        ASSERT_NE(loaded.Image, nullptr) << c.what;
        EXPECT_EQ(loaded.Image->Width, 2u);
        EXPECT_EQ(PixelOf(*loaded.Image, 0, 0), c.firstPixel) << c.what;
        EXPECT_EQ(PixelOf(*loaded.Image, 1, 1), c.lastPixel) << c.what;
    }
}

TEST(PsdImage, IndexedImagesNeedTheirColourCount)
{
    PsdBuilder b;
    b.Mode = PsdIndexed;
    b.Channels = 1;
    b.ColourModeData = TestPalette();
    b.ImageData = {3, 0, 0, 200};
    // The resource data 0 2 is a big-endian count of 2. The pixel value 200 still draws palette
    // entry 200, so the count does not limit which indices are drawn.
    b.AddResource(1046, {0, 2});
    Loaded loaded = Decode(b.Build());
    ASSERT_EQ(loaded.Result, PsdOk);
    EXPECT_EQ(PixelOf(*loaded.Image, 0, 0), (std::vector<uint8_t>{3, 252, 7}));
    EXPECT_EQ(PixelOf(*loaded.Image, 1, 1), (std::vector<uint8_t>{200, 55, 7}));

    // Run-length data without the count decodes but draws nothing: a white picture.
    b.Resources.clear();
    b.Compression = 1;
    // Height 2 gives two 2-byte row lengths, followed by the run-length data for the single plane.
    b.ImageData = {0, 2, 0, 2, 1, 3, 0, 1, 0, 200};
    loaded = Decode(b.Build());
    ASSERT_EQ(loaded.Result, PsdOk);
    ASSERT_NE(loaded.Image, nullptr);
    EXPECT_EQ(PixelOf(*loaded.Image, 0, 0), (std::vector<uint8_t>{255, 255, 255}));
}

TEST(PsdImage, DecodesRunLengthPlanes)
{
    PsdBuilder b;
    b.Width = 3;
    b.Height = 1;
    b.Compression = 1;
    // A header byte n from 0 to 127 copies the next n + 1 bytes. A header from 0x81 to 0xFF
    // repeats the next byte 257 - n times, so 0xFE gives three copies and 0xFF gives two. Three
    // channels of one row take six bytes of row lengths.
    b.ImageData = {0,    2,  0,    2, 0, 2, // row lengths, not used
                   0xFE, 10,                // red: 10 three times
                   0x80,                    // a no-op
                   0x02, 1,  2,    3,       // green: literal 1 2 3
                   0x00, 7,  0xFF, 8};      // blue: literal 7, then 8 twice
    Loaded loaded = Decode(b.Build());
    ASSERT_EQ(loaded.Result, PsdOk);
    EXPECT_EQ(PixelOf(*loaded.Image, 0, 0), (std::vector<uint8_t>{10, 1, 7}));
    EXPECT_EQ(PixelOf(*loaded.Image, 2, 0), (std::vector<uint8_t>{10, 3, 8}));

    // Red and green fill their three samples each, then 0x81 asks for 128 copies of 12 where blue
    // has room for only three.
    b.ImageData = {0, 2, 0, 2, 0, 2, 0xFE, 10, 0xFE, 11, 0x81, 12}; // the last run leaves the buffer
    EXPECT_EQ(Decode(b.Build()).Result, PsdSampleOutsideBuffer);

    // The header 0x02 asks for three literal bytes, but only one is left.
    b.ImageData = {0, 2, 0, 2, 0, 2, 0xFE, 10, 0x02, 1}; // data ends inside a run
    loaded = Decode(b.Build());
    EXPECT_EQ(loaded.Result, PsdDecodeFault);
    EXPECT_EQ(loaded.Image, nullptr);

    // Far too little data for the announced planes is refused before the planes are allocated.
    b.Width = b.Height = 5000;
    // A 5000 by 5000 RGB image needs 75 million samples, and 1000 bytes of 0x81 runs can yield at
    // most 500 runs of 128 samples.
    b.ImageData.assign(1000, 0x81);
    EXPECT_EQ(Decode(b.Build()).Result, PsdDecodeFault);
}

// A document is drawn reduced to about the size it is shown at: each pixel the average of its box
// of samples, read a row at a time, runs going on across rows and planes as they always did.
TEST(PsdImage, DrawsReducedToTheFitBox)
{
    PsdBuilder b;
    b.Width = 5;
    b.Height = 2;
    b.Compression = 1;
    // Three channels of two rows need six 2-byte row lengths, which the decoder does not use.
    b.ImageData.assign(3 * 2 * 2, 0); // row lengths, not used
    // Red: a literal run of the whole first row and the first pixel of the second, then 4 x 100.
    PutBytes(b.ImageData, {5, 0, 10, 20, 30, 40, 60, 0xFD, 100});
    PutBytes(b.ImageData, {0xF7, 50});           // green: 50 ten times
    PutBytes(b.ImageData, {0xFC, 0, 0xFC, 200}); // blue: five times 0, five times 200
    struct Case
    {
        uint32_t boxWidth, boxHeight;
        uint32_t width, height;
        std::vector<uint8_t> first, last; // the first and the last pixel drawn
    };
    // A zero box keeps the full size, and a box larger than the image does not enlarge it. With a
    // reduction by 2, the first pixel averages red 0, 10, 60 and 100 to 43 and blue 0 and 200 to
    // 100. The last pixel covers only column 4, so red averages 40 and 100 to 70.
    for (const Case& c :
         {Case{0, 0, 5, 2, {0, 50, 0}, {100, 50, 200}},
          // Reduced by 2: 3 x 1, the last box one column wide.
          Case{2, 1, 3, 1, {43, 50, 100}, {70, 50, 100}}, Case{100, 100, 5, 2, {0, 50, 0}, {100, 50, 200}}}) {
        CPsdImage psd;
        psd.SetFitBox(c.boxWidth, c.boxHeight);
        const Bytes data = b.Build();
        ASSERT_EQ(psd.LoadFromMemory(data.data(), data.size()), PsdOk);
        ASSERT_NE(psd.Bitmap(), nullptr);
        const RgbImage& image = *psd.Bitmap();
        ASSERT_EQ(image.Width, c.width);
        ASSERT_EQ(image.Height, c.height);
        EXPECT_EQ(PixelOf(image, 0, 0), c.first);
        EXPECT_EQ(PixelOf(image, c.width - 1, c.height - 1), c.last);
    }
}

TEST(PsdImage, ReadsFromAnOpenStream)
{
    PsdBuilder b;
    b.Mode = PsdGrayscale;
    b.Channels = 1;
    b.ImageData = {1, 2, 3, 4};
    const Bytes data = b.Build();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(data.data(), 1, data.size(), file);
    // The stream is rewound after writing, so LoadFromFile reads from the start of the document
    // rather than from its end.
    std::rewind(file);
    CPsdImage psd;
    EXPECT_EQ(psd.LoadFromFile(file), PsdOk);
    std::fclose(file);
    ASSERT_NE(psd.Bitmap(), nullptr);
    EXPECT_EQ(PixelOf(*psd.Bitmap(), 1, 1), (std::vector<uint8_t>{4, 4, 4}));
}

TEST(PsdImage, DecodesRealDocuments)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto dir = ondrevo::test::TestDataDir() / "formats";
    struct Case
    {
        const char* file;
        int result;
        uint32_t width, height;
        std::vector<std::vector<uint8_t>> firstRow; // pixels 0-3 of row 0, when checked
        // Pixels are checked only for the x values that firstRow lists, and the hash only when it
        // is not zero. The 16-bit and colour-converted files therefore list pixels without a hash.
        uint64_t hash;                              // of the whole picture, from ImageMagick; 0 unchecked
    };
    using P = std::vector<std::vector<uint8_t>>;
    const Case cases[] = {
        {"psd/4x4_8bit_rgb.psd", 0, 4, 4, P{{10, 0, 178}, {132, 0, 89}, {255, 0, 0}, {255, 126, 0}},
         0x10d78ad0aec6a72f},
        {"psd/4x4_8bit_rgba.psd", 0, 4, 4, P{{10, 0, 178}, {132, 0, 89}, {255, 0, 0}, {255, 126, 0}},
         0x230db58a8b4571b4},
        {"psd/4x4_16bit_rgb.psd", 0, 4, 4, P{{9, 0, 178}, {132, 0, 89}, {255, 0, 0}, {255, 126, 0}}, 0},
        {"psd/4x4_8bit_grayscale.psd", 0, 4, 4, P{{24, 24, 24}, {50, 50, 50}, {94, 94, 94}, {173, 173, 173}},
         0xbae57c99f4630790},
        {"psd/4x4_16bit_grayscale.psd", 0, 4, 4, P{{23, 23, 23}, {50, 50, 50}, {94, 94, 94}, {173, 173, 173}},
         0},
        {"psd/4x4_8bit_duotone.psd", 0, 4, 4, P{{24, 24, 24}, {50, 50, 50}, {94, 94, 94}, {172, 172, 172}},
         0},
        {"psd/4x4_8bit_index_color.psd", 0, 4, 4, P{{10, 0, 178}, {132, 0, 89}, {255, 0, 0}, {255, 126, 0}},
         0},
        {"psd/4x4_8bit_lab.psd", 0, 4, 4, P{{0, 20, 174}, {167, 0, 95}, {255, 0, 0}, {255, 162, 0}}, 0},
        {"psd/4x4_1bit_bitmap.psd", PsdModeNotDrawn, 0, 0, {}, 0},
        {"psd/4x4_32bit_rgb.psd", PsdDepthUnsupported, 0, 0, {}, 0},
        {"psd/1layer.psd", 0, 101, 55, {}, 0xfca07642d3a771ac},
        {"psd/0layers.psd", 0, 1600, 1200, {}, 0xd6939830b480b478},
        {"raw/Photoshop.psd", 0, 8, 8, {}, 0xfaf02f7ca7dbd965},
    };
    for (const Case& c : cases) {
        const Loaded loaded = Decode(ReadFile(dir / c.file));
        ASSERT_EQ(loaded.Result, c.result) << c.file;
        // A refused file must still leave no bitmap, and then it has no size or pixels to compare.
        if (c.result != 0) {
            EXPECT_EQ(loaded.Image, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(loaded.Image, nullptr) << c.file;
        EXPECT_EQ(loaded.Image->Width, c.width) << c.file;
        EXPECT_EQ(loaded.Image->Height, c.height) << c.file;
        for (uint32_t x = 0; x < c.firstRow.size(); ++x)
            EXPECT_EQ(PixelOf(*loaded.Image, x, 0), c.firstRow[x]) << c.file << " x=" << x;
        if (c.hash) {
            EXPECT_EQ(Fnv1a(*loaded.Image), c.hash) << c.file;
        }
    }
}
