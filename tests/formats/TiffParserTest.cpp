#include "formats/images/TiffParser.h"

#include "FormatFixtures.h"
#include "RawBuilders.h"
#include "filesystems/DataReader.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ondrevo::test;

namespace {

struct Preview
{
    uint32_t offset = 0, length = 0, orientation = 0;
};

struct ParsedTiff
{
    std::vector<uint8_t> bytes;
    CDataReader reader;
    CTiffParser parser;

    explicit ParsedTiff(std::vector<uint8_t> data) : bytes(std::move(data))
    {
        reader.OpenMemory(bytes.data(), bytes.size());
        parser.Parse(reader);
    }

    Preview GetPreview()
    {
        Preview p;
        parser.GetPreview(p.offset, p.length, p.orientation);
        return p;
    }
};

using E = ByteWriter::Entry;

// A little-endian CR2-like file: Make, a SHORT orientation and one strip holding a JPEG.
std::vector<uint8_t> CanonLike(uint32_t trailer = 0)
{
    ByteWriter w(true);
    w.Text("II").U16(42).U32(8);
    w.Directory({{271, 2, 13, 62}, {274, 3, 1, 6}, {273, 4, 1, 80}, {279, 4, 1, 100}});
    w.Text(std::string("Canon EOS 5D\0", 13)).PadTo(80).Raw(FakeJpeg(100));
    if (trailer != 0)
        w.U32(trailer).Raw(std::vector<uint8_t>(200, 0x11));
    return w.Bytes();
}

// A big-endian NEF-like file whose preview is in the Nikon note's directory 17.
std::vector<uint8_t> NikonLike()
{
    ByteWriter w(false);
    w.Text("MM").U16(42).U32(8);
    w.Directory({{271, 2, 18, 50}, {274, 3, 1, 6}, {34665, 4, 1, 68}}); // ends at 50
    w.Text(std::string("NIKON CORPORATION\0", 18));                     // ends at 68
    w.Directory({{37500, 7, 100, 86}});                                 // EXIF, ends at 86
    w.Text(std::string("Nikon\0\x02\x10\0\0", 10));                     // the note's TIFF header at 96
    w.Text("MM").U16(42).U32(8);
    w.Directory({{17, 13, 1, 26}}, 0, 96);                  // ends at 122
    w.Directory({{513, 4, 1, 56}, {514, 4, 1, 64}}, 0, 96); // at 122, ends at 152
    w.Raw(FakeJpeg(64));
    return w.Bytes();
}

} // namespace

TEST(TiffParser, FindsAJpegStripInACanonRaw)
{
    ParsedTiff tiff(CanonLike());
    EXPECT_EQ(tiff.parser.GetMake(), "Canon EOS 5D");
    const Preview p = tiff.GetPreview();
    EXPECT_EQ(p.offset, 80u);
    EXPECT_EQ(p.length, 100u);
    EXPECT_EQ(p.orientation, 6u);
    EXPECT_TRUE(tiff.reader.IsLittleEndian());
    EXPECT_EQ(tiff.parser.GetFileSize(), 180u);
    // What some makers write after the last block: FF FF FF FF and 156 bytes more.
    EXPECT_EQ(GetRawFileSize(tiff.reader), 180u);
    std::vector<uint8_t> padded = CanonLike(0xFFFFFFFF);
    CDataReader reader;
    reader.OpenMemory(padded.data(), padded.size());
    EXPECT_EQ(GetRawFileSize(reader), 340u);
}

TEST(TiffParser, FindsTheNikonNotePreviewAndBigEndianShorts)
{
    ParsedTiff tiff(NikonLike());
    EXPECT_EQ(tiff.parser.GetMake(), "NIKON CORPORATION");
    EXPECT_FALSE(tiff.reader.IsLittleEndian());
    const Preview p = tiff.GetPreview();
    EXPECT_EQ(p.offset, 152u);
    EXPECT_EQ(p.length, 64u);
    EXPECT_EQ(p.orientation, 6u); // not 0x60000
    bool sawDirectory17 = false;
    for (const TiffEntry& e : tiff.parser.GetNoteEntries())
        sawDirectory17 |= e.Directory == 17 && e.Tag == 513 && e.Base == 96;
    EXPECT_TRUE(sawDirectory17);
}

TEST(TiffParser, ReadsMakersNotesByTheirPrefixes)
{
    // OLYMPUS: entries at 12, offsets from the note's start.
    ByteWriter olympus(true);
    olympus.Text("II").U16(42).U32(8);
    olympus.Directory({{34665, 4, 1, 26}});  // ends at 26
    olympus.Directory({{37500, 7, 60, 44}}); // EXIF, ends at 44
    olympus.Text(std::string("OLYMPUS\0II\x03\0", 12));
    olympus.Directory({{136, 4, 1, 48}, {137, 4, 1, 40}}, 0); // at 56, ends at 86
    olympus.PadTo(44 + 48).Raw(FakeJpeg(40));
    ParsedTiff o(olympus.Bytes());
    Preview p = o.GetPreview();
    EXPECT_EQ(p.offset, 92u);
    EXPECT_EQ(p.length, 40u);

    // EPSON: tag 640 holds a JPEG whose first FF is missing; a memory copy gets it back.
    ByteWriter epson(true);
    epson.Text("II").U16(42).U32(8);
    epson.Directory({{34665, 4, 1, 26}});
    epson.Directory({{37500, 7, 30, 44}});
    epson.Text(std::string("EPSON\0\x01\0", 8));
    epson.Directory({{640, 7, 30, 80}}); // at 52, ends at 70
    epson.PadTo(80);
    std::vector<uint8_t> jpeg = FakeJpeg(30);
    jpeg[0] = 0;
    epson.Raw(jpeg);
    ParsedTiff e(epson.Bytes());
    p = e.GetPreview();
    EXPECT_EQ(p.offset, 80u);
    EXPECT_EQ(p.length, 30u);
    EXPECT_EQ(e.bytes[80], 0xFF);
    EXPECT_EQ(e.parser.GetFileSize(), 110u);
}

TEST(TiffParser, LoopingAndHugeDirectoriesEndQuickly)
{
    const auto started = std::chrono::steady_clock::now();
    // IFD0 names itself as the next directory, as its EXIF directory, and as 2^32 - 1 SubIFDs; its
    // makers' note has a sub-directory that is the note itself.
    ByteWriter w(true);
    w.Text("II").U16(42).U32(8);
    w.Directory({{34665, 4, 1, 8}, {330, 4, 0xFFFFFFFF, 8}, {37500, 7, 20, 62}, {1, 13, 1, 8}},
                8); // ends at 62
    w.Text(std::string("OLYMP\0\x01\0", 8));
    w.Directory({{0x2010, 4, 1, 62}, {7, 13, 1, 70}}); // at 70: both point back
    w.Zeros(64);
    ParsedTiff tiff(w.Bytes());
    // The SubIFD offsets read from IFD0's own bytes may land on a few more small directories.
    EXPECT_GE(tiff.parser.GetMainEntries().size(), 4u);
    EXPECT_LE(tiff.parser.GetMainEntries().size() + tiff.parser.GetNoteEntries().size(), 1000u);
    Preview p = tiff.GetPreview();
    EXPECT_EQ(p.length, 0u);
    tiff.parser.GetFileSize();

    // Every cut of the Nikon-like file, and filler where directories should be.
    const std::vector<uint8_t> whole = NikonLike();
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        ParsedTiff part(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        part.GetPreview();
        part.parser.GetFileSize();
        part.parser.GetMake();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(TiffParser, LongDirectoryChainsStopAtTheCap)
{
    // Three times the cap of one-entry directories, each naming the next: one entry is kept per
    // directory parsed, so the entries count the directories walked.
    const size_t directories = 3 * CTiffParser::kMostDirectories;
    ByteWriter w(true);
    w.Text("II").U16(42).U32(8);
    for (size_t k = 0; k < directories; ++k)
        w.Directory({{static_cast<uint16_t>(1000 + k % 100), 4, 1, 0}},
                    k + 1 < directories ? static_cast<uint32_t>(w.Size() + 18) : 0);
    ParsedTiff tiff(w.Bytes());
    EXPECT_EQ(tiff.parser.GetMainEntries().size(), CTiffParser::kMostDirectories);
    EXPECT_EQ(tiff.GetPreview().length, 0u);
}

TEST(TiffParser, SubDirectoriesStopAtTheirCap)
{
    // Every sector the same: a directory whose 100 SubIFDs name the directories of the 100 sectors
    // after it, so that from any of them the SubIFDs of SubIFDs reach on through the data (each
    // header of a raw scan parsed a thousand directories). Eight entries are kept per directory.
    ByteWriter sector(true);
    sector.Text("II").U16(42).U32(8);
    std::vector<E> entries = {{330, 4, 100, 112}};
    for (uint16_t k = 0; k < 7; ++k)
        entries.push_back({static_cast<uint16_t>(256 + k), 3, 1, 1});
    sector.Directory(entries);
    sector.PadTo(112);
    for (uint32_t k = 1; k <= 100; ++k)
        sector.U32(k * 512 + 8);
    std::vector<uint8_t> data;
    for (int k = 0; k < 1000; ++k)
        data.insert(data.end(), sector.Bytes().begin(), sector.Bytes().end());
    ParsedTiff tiff(data);
    EXPECT_EQ(tiff.parser.GetMainEntries().size(), 8 * (1 + CTiffParser::kMostSubDirectories));
    EXPECT_EQ(tiff.parser.GetFileSize(), 512u);
}

TEST(TiffParser, UnwrapsFujifilmRaf)
{
    ByteWriter w(false);
    w.Text("FUJIFILMCCD-RAW 0201FF383501").PadTo(84);
    w.U32(160).U32(60).Zeros(8).U32(400).U32(100).PadTo(160);
    // The JPEG with its EXIF segment: the TIFF header at 160 + 12.
    ByteWriter tiff(true);
    tiff.Text("II").U16(42).U32(8);
    tiff.Directory({{271, 2, 9, 26}});
    tiff.Text(std::string("FUJIFILM\0", 9));
    w.Raw({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x40}).Text(std::string("Exif\0\0", 6)).Raw(tiff.Bytes()).PadTo(220);
    w.PadTo(500).Zeros(50);
    ParsedTiff raf(w.Bytes());
    EXPECT_EQ(raf.parser.GetMake(), "FUJIFILM");
    Preview p = raf.GetPreview();
    EXPECT_EQ(p.offset, 160u);
    EXPECT_EQ(p.length, 60u);
    EXPECT_EQ(raf.parser.GetFileSize(), 500u);

    // A second raw image of the same length when the value at 120 is set.
    std::vector<uint8_t> twice = w.Bytes();
    twice[123] = 1;
    twice.resize(700, 0);
    ParsedTiff second(twice);
    EXPECT_EQ(second.parser.GetFileSize(), 600u);
}

TEST(TiffParser, WalksMinoltaMrwBlocks)
{
    ByteWriter tiff(false);
    tiff.Text("MM").U16(42).U32(8);
    tiff.Directory({{271, 2, 8, 26}});
    tiff.Text(std::string("MINOLTA\0", 8));
    ByteWriter w(false);
    w.Text(std::string("\0MRM", 4)).U32(0);
    w.Text(std::string("\0PRD", 4)).U32(24).Zeros(8).U16(4).U16(6).Zeros(4).U8(12).Zeros(7); // 4 x 6, 12 bits
    w.Text(std::string("\0TTW", 4)).U32(static_cast<uint32_t>(tiff.Size())).Raw(tiff.Bytes());
    w.Text(std::string("\0WBG", 4)).U32(4).Zeros(4);
    w.Text(std::string("\0RIF", 4)).U32(4).Zeros(4);
    w.Text(std::string("\0PAD", 4)).U32(8).Zeros(8);
    const size_t rawStart = w.Size();
    w.Zeros(36 + 10);
    ParsedTiff mrw(w.Bytes());
    EXPECT_EQ(mrw.parser.GetMake(), "MINOLTA");
    EXPECT_EQ(GetRawFileSize(mrw.reader), rawStart + 36);
}

TEST(TiffParser, RealCameraFiles)
{
    ONDREVO_REQUIRE_TESTDATA();
    struct Case
    {
        const char* file;
        const char* make;
        uint32_t offset, length, size;
    };
    // Previews as exiftool places them; sizes are the files' lengths where the rules reach them.
    const Case cases[] = {
        {"FujiFilm.raf", "FUJIFILM", 148, 12167, 38452},
        {"Panasonic.rw2", "Panasonic", 1536, 10785, 12322},
        {"Nikon.nef", "NIKON CORPORATION", 1120, 29, 6188},
        {"CanonRaw.cr2", "Canon", 8620, 28, 8706},
        {"DNG.dng", "Canon", 0, 0, 13662},
        {"ExifTool.tif", "Canon", 0, 0, 4864},
        {"Minolta.mrw", "Konica Minolta Camera, Inc.", 0, 0, 2580 + 2456 * 3272 * 12 / 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ParsedTiff tiff(ReadFileBytes(TestDataDir() / "formats" / "raw" / c.file));
        EXPECT_EQ(tiff.parser.GetMake(), c.make);
        const Preview p = tiff.GetPreview();
        EXPECT_EQ(p.offset, c.offset);
        EXPECT_EQ(p.length, c.length);
        EXPECT_EQ(p.orientation, 1u); // DNG and MRW store a big-endian SHORT
        EXPECT_EQ(GetRawFileSize(tiff.reader), c.size);
        if (c.length != 0 && std::string(c.file) != "CanonRaw.cr2" && std::string(c.file) != "Nikon.nef") {
            EXPECT_EQ(tiff.bytes[c.offset], 0xFF);
            EXPECT_EQ(tiff.bytes[c.offset + 1], 0xD8);
        }
    }
}
