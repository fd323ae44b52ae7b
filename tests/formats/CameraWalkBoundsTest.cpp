// Camera raw and TIFF headers as a raw pass meets them: it types and sizes a file at every sector
// that starts one, through a view that runs on to the end of the area searched. A header's walks
// must cost about its own file's bytes, not every file after it; files whose structures are what
// real files hold keep the sizes they had.
#include "FormatSamples.h"
#include "RawBuilders.h"
#include "formats/FileTypes.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"
#include "formats/detect/TiffArrayMemo.h"
#include "formats/images/TiffParser.h"
#include "formats/images/X3fParser.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ondrevo::test;

namespace {

constexpr size_t kSector = 512;
constexpr uint32_t kView = 0x4000000; // the raw pass's detection view
using E = ByteWriter::Entry;

// A little-endian TIFF header whose directory at 8 holds entries; padded to a sector.
std::vector<uint8_t> TiffSector(const std::vector<E>& entries, bool littleEndian = true)
{
    ByteWriter w(littleEndian);
    w.Text(littleEndian ? "II" : "MM").U16(42).U32(8);
    w.Directory(entries);
    return w.PadTo(kSector).Bytes();
}

// Big-endian: the makers' note (its entries right at the note) names a JPEG at 200 by tag 129, and
// the JPEG's APP1 segment runs to the JPEG of the next sector.
std::vector<uint8_t> NoteJpegSector()
{
    ByteWriter w(false);
    w.Text("MM").U16(42).U32(8);
    w.Directory({{34665, 4, 1, 32}});
    w.PadTo(32).Directory({{37500, 7, 18, 56}});
    w.PadTo(56).Directory({{129, 4, 1, 200}});
    w.PadTo(200);
    w.U16(0xFFD8).U16(0xFFE1).U16(kSector - 2);
    return w.PadTo(kSector).Bytes();
}

std::vector<uint8_t> X3fSector(uint32_t version, bool directory)
{
    ByteWriter w(true);
    w.Text("FOVb").U32(version);
    if (directory)
        w.PadTo(232).Text("SECd").U32(0x20000).U32(0xFFFFFFFF);
    return w.PadTo(kSector).Bytes();
}

// "\0MRM" and its length when header, else the tail of the previous sector's block; a PRD block at
// 8 that runs to the next sector's 8.
std::vector<uint8_t> MrwSector(bool header)
{
    ByteWriter w(false);
    if (header)
        w.Text(std::string("\0MRM", 4)).U32(0xFFFF);
    else
        w.Zeros(8);
    w.Text(std::string("\0PRD", 4)).U32(kSector - 8);
    return w.PadTo(kSector).Bytes();
}

} // namespace

TEST(CameraWalks, HeadersInEverySectorCostAboutTheirOwnBytes)
{
    struct Shape
    {
        const char* name;
        std::function<std::vector<uint8_t>(size_t sector)> sector; // empty: zeros
        DetectedType type;
        // The size of the file at a header, from the bytes after it (the view's length).
        std::function<uint32_t(size_t sector, uint64_t viewLength)> size;
    };
    const auto toTheEnd = [](size_t, uint64_t viewLength) { return static_cast<uint32_t>(viewLength); };
    const auto none = [](size_t, uint64_t) { return 0u; };
    // More blocks than a real MRW header holds leave the end unknown; fewer run to the data's end.
    const auto mrw = [](size_t, uint64_t viewLength) {
        return viewLength < CTiffParser::kMostMrwBlocks * kSector ? static_cast<uint32_t>(viewLength) : 0u;
    };
    constexpr size_t kSectors = 512;
    // Arrays of LONGs from 64 to 4 bytes before the data's end: each file holds the headers after
    // it. The first is walked (its arrays, and the zero after them); the others lie inside its
    // arrays and are not: their ends are not known.
    const auto fitting = [](size_t k) {
        const uint32_t count = static_cast<uint32_t>(((kSectors - k) * kSector - 64 - 4) / 4);
        return TiffSector({{273, 4, count, 64}, {279, 4, count, 64}});
    };
    const auto fittingSize = [](size_t k, uint64_t viewLength) {
        return static_cast<uint32_t>(k == 0 ? viewLength - 3 : viewLength);
    };
    const auto strips = TiffSector({{273, 4, 0xFFFFFFFF, 64}, {279, 4, 0xFFFFFFFF, 64}});
    const auto tiles = TiffSector({{324, 3, 0xFFFFFFFF, 64}, {325, 3, 0xFFFFFFFF, 64}});
    const auto noteJpeg = NoteJpegSector();
    const auto fovb = X3fSector(0, false), x3f = X3fSector(0x20003, false), secd = X3fSector(0x20003, true);
    const auto mrwHeader = MrwSector(true), mrwBlock = MrwSector(false);
    const Shape shapes[] = {
        // Arrays of 2^32 - 1 values reach past any view: the end is not known, whatever they hold.
        {"strip arrays of 2^32 - 1 LONGs", [&](size_t) { return strips; }, DetectedType::Tiff, toTheEnd},
        {"the same in every 64th sector",
         [&](size_t k) { return k % 64 == 0 ? strips : std::vector<uint8_t>(); }, DetectedType::Tiff,
         toTheEnd},
        {"tile arrays of 2^32 - 1 SHORTs", [&](size_t) { return tiles; }, DetectedType::Tiff, toTheEnd},
        // The JPEG that the makers' note names runs to the end through every sector's.
        {"a note JPEG whose segments chain", [&](size_t) { return noteJpeg; }, DetectedType::Tiff, toTheEnd},
        {"FOVb and nothing else", [&](size_t) { return fovb; }, DetectedType::X3f, none},
        // The directory of the header in every 16th sector claims entries past 32 bits.
        {"X3F headers, a huge SECd in every 16th", [&](size_t k) { return k % 16 == 0 ? secd : x3f; },
         DetectedType::X3f, none},
        {"PRD blocks chained, MRM in every 16th",
         [&](size_t k) { return k % 16 == 0 ? mrwHeader : mrwBlock; }, DetectedType::Mrw, mrw},
        {"PRD blocks chained, MRM in every sector", [&](size_t) { return mrwHeader; }, DetectedType::Mrw,
         mrw},
        {"fitting strip arrays in every 16th sector",
         [&](size_t k) { return k % 16 == 0 ? fitting(k) : std::vector<uint8_t>(); }, DetectedType::Tiff,
         fittingSize},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::vector<uint8_t> data(kSectors * kSector, 0);
        std::vector<size_t> headers;
        for (size_t k = 0; k < kSectors; ++k) {
            const std::vector<uint8_t> sector = shape.sector(k);
            if (sector.empty())
                continue;
            std::copy(sector.begin(), sector.end(), data.begin() + static_cast<std::ptrdiff_t>(k * kSector));
            if (sector[0] != 0 || sector[1] != 0) // not the tail of a block
                headers.push_back(k);
        }
        CountingReader counted(data, 4096);
        CByteSearchMemo memo;
        CTiffArrayMemo arrays;
        for (size_t k : headers) {
            const uint64_t start = k * kSector;
            counted.Reader.SetView(start, kView, data.size());
            ASSERT_EQ(DetectFileType(counted.Reader), shape.type) << k;
            counted.Reader.SetView(start, kView, data.size());
            ASSERT_EQ(DetectFileSize(*theFileTypes.TypeOf(shape.type), counted.Reader, &memo, &arrays),
                      shape.size(k, data.size() - start))
                << k;
        }
        // A header reads a few 4 KiB windows about itself; a walk on to the view's end reads half the
        // data on average.
        EXPECT_LT(counted.BytesRead, data.size() + headers.size() * 32768);
    }
}

namespace {

// A little-endian TIFF: its directory at 8 with entries, then body at the offsets the entries name.
std::vector<uint8_t> Tiff(const std::vector<E>& entries, size_t size,
                          const std::vector<std::pair<size_t, std::vector<uint32_t>>>& arrays,
                          bool shorts = false)
{
    ByteWriter w(true);
    w.Text("II").U16(42).U32(8);
    w.Directory(entries);
    w.PadTo(size);
    for (const auto& [at, values] : arrays)
        for (size_t i = 0; i < values.size(); ++i) {
            if (shorts)
                w.Put16(at + 2 * i, static_cast<uint16_t>(values[i]));
            else
                w.Put32(at + 4 * i, values[i]);
        }
    return w.Bytes();
}

// Scan data of a JPEG that ends at size: SOI, a start of scan, data, EOI.
std::vector<uint8_t> SmallJpeg(size_t size)
{
    std::vector<uint8_t> jpeg(size, 0x42);
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x04};
    std::copy(std::begin(head), std::end(head), jpeg.begin());
    jpeg[size - 2] = 0xFF;
    jpeg[size - 1] = 0xD9;
    return jpeg;
}

} // namespace

// The size from content of the TIFF at place, as a raw pass gets it.
struct TiffFileSizeAt
{
    uint32_t operator()(CMemoryReader& memory, uint64_t at, CTiffArrayMemo* arrays) const
    {
        memory.Reader().SetView(at, kView, memory.Data().size());
        return DetectFileSize(*theFileTypes.TypeOf(DetectedType::Tiff), memory.Reader(), nullptr, arrays);
    }
};

// The sizes walks of the shapes real files have give, as they did before the walks were bounded:
// each file is followed by other bytes, as a raw pass sees it.
TEST(CameraWalks, FilesOfRealShapesKeepTheirSizes)
{
    // Big-endian: IFD0 -> EXIF -> a makers' note whose tag 129 names a JPEG at 100.
    ByteWriter note(false);
    note.Text("MM").U16(42).U32(8);
    note.Directory({{34665, 4, 1, 26}});
    note.Directory({{37500, 7, 18, 44}});
    note.Directory({{129, 4, 1, 100}});
    note.PadTo(100).Raw(SmallJpeg(80));

    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        DetectedType type;
        uint32_t size;
    };
    const Case cases[] = {
        // Directory, arrays at 38 and 50, then three strips: the last strip ends the file.
        {"LONG strips after their arrays",
         Tiff({{273, 4, 3, 38}, {279, 4, 3, 50}}, 360, {{38, {100, 200, 300}}, {50, {40, 40, 60}}}),
         DetectedType::Tiff, 360},
        {"SHORT strips after their arrays",
         Tiff({{273, 3, 3, 38}, {279, 3, 3, 44}}, 360, {{38, {100, 200, 300}}, {44, {40, 40, 60}}}, true),
         DetectedType::Tiff, 360},
        // The largest strip end counts, wherever it is listed.
        {"tiles out of order",
         Tiff({{324, 4, 4, 38}, {325, 4, 4, 54}}, 500, {{38, {300, 100, 400, 200}}, {54, {50, 50, 100, 50}}}),
         DetectedType::Tiff, 500},
        // Strips first, the arrays as the data's last bytes: the whole data.
        {"arrays at the data's end",
         Tiff({{273, 4, 3, 138}, {279, 4, 3, 150}}, 162, {{138, {38, 71, 104}}, {150, {33, 33, 34}}}),
         DetectedType::Tiff, 162},
        // A strip past the data does not count.
        {"a strip past the data",
         Tiff({{273, 4, 2, 38}, {279, 4, 2, 46}}, 200, {{38, {100, 150}}, {46, {100, 5000}}}),
         DetectedType::Tiff, 200},
        {"a makers' note JPEG", note.Bytes(), DetectedType::Tiff, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool followed : {true, false}) {
            std::vector<uint8_t> data = c.file;
            if (followed)
                data.resize(data.size() + 4096, 0x5A);
            CMemoryReader memory(data);
            CByteSearchMemo memo;
            CTiffArrayMemo arrays;
            memory.Reader().SetView(0, kView, data.size());
            EXPECT_EQ(DetectFileSize(*theFileTypes.TypeOf(c.type), memory.Reader(), &memo, &arrays), c.size)
                << followed;
            memory.Reader().SetView(0, kView, data.size());
            EXPECT_EQ(GetRawFileSize(memory.Reader()), c.size) << followed;
        }
    }
}

// With the memo a raw pass keeps of the arrays walked: files side by side keep their sizes, and so
// does a file sized again (as a pass resumes one). A header whose arrays meet those of a file sized
// before it, inside them or pairing their values otherwise, is not walked: its end is not known.
TEST(CameraWalks, ArraysAnotherFileOwnsAreNotWalkedAgain)
{
    const TiffFileSizeAt sizeAt;
    const std::vector<uint8_t> first =
        Tiff({{273, 4, 3, 38}, {279, 4, 3, 50}}, 1024, {{38, {100, 200, 300}}, {50, {40, 40, 724}}});
    const std::vector<uint8_t> second =
        Tiff({{324, 4, 4, 38}, {325, 4, 4, 54}}, 512, {{38, {300, 100, 400, 200}}, {54, {50, 50, 112, 50}}});
    std::vector<uint8_t> sideBySide = first;
    sideBySide.insert(sideBySide.end(), second.begin(), second.end());
    sideBySide.resize(sideBySide.size() + 4096, 0x5A);
    for (const std::vector<uint64_t>& order : {std::vector<uint64_t>{0, 1024}, {0, 1024, 0, 1024}}) {
        CMemoryReader memory(sideBySide);
        CTiffArrayMemo arrays;
        for (uint64_t at : order)
            EXPECT_EQ(sizeAt(memory, at, &arrays), at == 0 ? 1024u : 512u) << at;
    }

    // A file of 256 strips, its offsets at 1024 and its counts at 2048; a header at 512 whose
    // arrays pair each offset with the next strip's count, and one at 1536, inside the offsets,
    // whose arrays lie in them too.
    std::vector<uint32_t> offsets(256), counts(256, 4);
    for (uint32_t i = 0; i < 256; ++i)
        offsets[i] = 3072 + 4 * i;
    std::vector<uint8_t> data =
        Tiff({{273, 4, 256, 1024}, {279, 4, 256, 2048}}, 4096, {{1024, offsets}, {2048, counts}});
    data.resize(data.size() + 4096, 0x5A);
    const auto header = [&](size_t at, const std::vector<E>& entries) {
        ByteWriter w(true);
        w.Text("II").U16(42).U32(8);
        w.Directory(entries);
        std::copy(w.Bytes().begin(), w.Bytes().end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    };
    header(512, {{273, 4, 255, 1024 - 512}, {279, 4, 255, 2048 + 4 - 512}});
    header(1536, {{273, 4, 64, 64}, {279, 4, 64, 64}});
    CMemoryReader memory(data);
    uint32_t alone[3] = {};
    for (int i = 0; i < 3; ++i)
        alone[i] = sizeAt(memory, 512u * (i == 0 ? 0 : 1 + 2 * (i - 1)), nullptr);
    EXPECT_EQ(alone[0], 4096u);
    CTiffArrayMemo arrays;
    EXPECT_EQ(sizeAt(memory, 0, &arrays), alone[0]);
    for (const uint64_t at : {512u, 1536u}) {
        const uint32_t unknown = static_cast<uint32_t>(data.size() - at);
        EXPECT_NE(alone[at == 512 ? 1 : 2], unknown) << at;
        EXPECT_EQ(sizeAt(memory, at, &arrays), unknown) << at;
    }
}

// The X3F directory is searched for up to where another X3F file begins (its header on a sector
// boundary, of a version cameras wrote); a header of no such version is not searched from.
TEST(CameraWalks, X3fDirectorySearchEndsWhereTheNextFileBegins)
{
    // A header of version 2.3, its directory of one entry at directoryAt, and the pointer to it.
    const auto x3f = [](size_t directoryAt, uint32_t version = 0x20003) {
        ByteWriter w(true);
        w.Text("FOVb").U32(version).PadTo(directoryAt);
        w.Text("SECd").U32(0x20000).U32(1).U32(240).U32(78).Text("IMA2").U32(
            static_cast<uint32_t>(directoryAt));
        return w.Bytes();
    };
    const auto put = [](std::vector<uint8_t> bytes, size_t at, const std::vector<uint8_t>& what) {
        std::copy(what.begin(), what.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const std::vector<uint8_t> header = {'F', 'O', 'V', 'b', 3, 0, 2, 0};
    const std::vector<uint8_t> unknownVersion = {'F', 'O', 'V', 'b', 0, 0, 0, 0};
    const size_t directoryAt = 2048;
    const std::vector<uint8_t> plain = x3f(directoryAt);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t size;
    };
    const Case cases[] = {
        {"no other header", plain, directoryAt + 28},
        {"a header's bytes off a sector boundary", put(plain, 1028, header), directoryAt + 28},
        {"a header of no known version on a boundary", put(plain, 1024, unknownVersion), directoryAt + 28},
        {"the next file's header on a boundary", put(plain, 1024, header), 0},
        {"a header of no known version", x3f(directoryAt, 0x0003), 0},
        {"a header of major version 16", x3f(directoryAt, 0x100000), 0},
        {"version 1.0", x3f(directoryAt, 0x10000), directoryAt + 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryReader memory(c.file);
        EXPECT_EQ(GetX3fFileSize(memory.Reader()), c.size);
    }

    // The entries kept are what the data holds, and no more than a real directory lists.
    ByteWriter crowded(true);
    crowded.Text("FOVb").U32(0x20003).PadTo(232).Text("SECd").U32(0x20000).U32(100000);
    crowded.Zeros(12 * 1000);
    CMemoryReader memory(crowded.Bytes());
    CX3fParser parser;
    parser.Parse(memory.Reader());
    EXPECT_EQ(parser.GetEntries().size(), CX3fParser::kMostEntries);
    EXPECT_EQ(parser.GetDirectoryEnd(), 232u + 16 + 12 * 100000);
}
