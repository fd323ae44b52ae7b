#include "formats/detect/DetectFileSize.h"

#include "FormatSamples.h"
#include "filesystems/WindowSource.h"
#include "formats/FileTypes.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/ByteSearchStream.h"
#include "foundation/LogFile.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

using namespace std::string_literals;
using namespace ondrevo::test;

// The type a file of this extension gets, whose first extension keys the size rules.
const FileType& TypeOf(const std::wstring& extension)
{
    const FileType* type = theFileTypes.FindByFileName(L"file." + extension);
    EXPECT_NE(type, nullptr);
    return *type;
}

uint32_t SizeOf(const std::wstring& extension, std::vector<uint8_t> data)
{
    CMemoryReader memory(std::move(data));
    return DetectFileSize(TypeOf(extension), memory.Reader());
}

// The data with a run of other bytes after it, as a raw scan sees a file.
std::vector<uint8_t> Trailed(std::vector<uint8_t> data, size_t count = 3000, uint8_t filler = 0x5A)
{
    data.insert(data.end(), count, filler);
    return data;
}

void Put32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put32BigEndian(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}
void Put16(std::vector<uint8_t>& data, size_t at, uint16_t value)
{
    data[at] = static_cast<uint8_t>(value);
    data[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> Header(std::string_view start, size_t total)
{
    std::vector<uint8_t> data(total, 0);
    std::copy(start.begin(), start.end(), data.begin());
    return data;
}

TEST(DetectFileSize, ProjectSamplesAreSizedToTheirLength)
{
    const std::pair<const char*, const wchar_t*> samples[] = {
        {"picture.bmp", L"bmp"},     {"picture.png", L"png"}, {"picture.gif", L"gif"},
        {"animation.gif", L"gif"},   {"picture.jpg", L"jpg"}, {"picture-rle.psd", L"psd"},
        {"picture-raw.psd", L"psd"}, {"picture.ppm", L"ppm"}, {"icon.ico", L"ico"},
        {"note.cab", L"cab"},        {"note.zip", L"zip"},    {"document.docx", L"docx"},
    };
    for (const auto& [name, extension] : samples) {
        const std::vector<uint8_t> file = ReadFileBytes(FormatSample(name));
        ASSERT_FALSE(file.empty()) << name;
        EXPECT_EQ(SizeOf(extension, Trailed(file)), file.size()) << name;
    }
}

TEST(DetectFileSize, SizesStoredInHeaders)
{
    struct Case
    {
        const char* what;
        const wchar_t* extension;
        std::vector<uint8_t> data;
        uint32_t expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, const wchar_t* extension, std::vector<uint8_t> data, uint32_t expected) {
        cases.push_back({what, extension, std::move(data), expected});
    };

    auto bmp = Header("BM", 64);
    Put32(bmp, 2, 5000);
    add("bmp", L"bmp", bmp, 5000);
    Put32(bmp, 2, 0x4000001);
    add("bmp beyond 64 MiB", L"bmp", bmp, 0);

    auto avi = Header("RIFF", 64);
    Put32(avi, 4, 0x5000000);
    add("avi is not capped", L"avi", avi, 0x5000008);
    add("riff is capped", L"riff", avi, 0x4B40000);
    Put32(avi, 4, 0xFFFFFFFF);
    add("riff size beyond 32 bits", L"avi", avi, 0);

    auto cab = Header("MSCF", 64);
    Put32(cab, 8, 1234);
    add("cab", L"txt", cab, 1234);

    auto pst = Header("!BDN", 256);
    Put16(pst, 8, 0x4D53);
    Put16(pst, 10, 23);
    Put32(pst, 184, 77777);
    Put32(pst, 168, 66666);
    add("pst unicode", L"pst", pst, 77777);
    Put16(pst, 10, 14);
    add("pst ansi", L"pst", pst, 66666);
    Put16(pst, 10, 15);
    add("pst other version", L"pst", pst, 0);

    auto dbx = Header("\xCF\xAD\x12\xFE\xC5\xFD\x74\x6F", 256);
    Put32(dbx, 40, 0xC000);
    Put32(dbx, 124, 9999);
    add("dbx", L"dbx", dbx, 9999);
    Put32(dbx, 124, 0x7000000);
    add("dbx capped", L"dbx", dbx, 0x4000000);
    Put32(dbx, 40, 0xC001);
    add("dbx of another kind", L"dbx", dbx, 0);

    auto swf = Header("FWS\x0A", 64);
    Put32(swf, 4, 4321);
    add("swf", L"swf", swf, 4321);

    auto hlp = Header("\x3F\x5F\x03\x00"s, 64);
    Put32(hlp, 12, 2222);
    add("hlp", L"hlp", hlp, 2222);

    add("no rule", L"txt", Bytes("just some text"), 0);
    add("empty", L"txt", {}, 0);

    for (const Case& c : cases)
        EXPECT_EQ(SizeOf(c.extension, c.data), c.expected) << c.what;
}

TEST(DetectFileSize, IconAndFontExtentsFromTheirDirectories)
{
    // Two icon images; the second ends furthest.
    auto ico = Header("\0\0\x01\0\x02\0"s, 200);
    Put32(ico, 18, 38);
    Put32(ico, 6 + 8, 40);
    Put32(ico, 6 + 12, 38);
    Put32(ico, 22 + 8, 60);
    Put32(ico, 22 + 12, 78);
    EXPECT_EQ(SizeOf(L"ico", ico), 138u);
    ico.resize(100);
    EXPECT_EQ(SizeOf(L"ico", ico), 100u);
    Put32(ico, 18, 22);
    EXPECT_EQ(SizeOf(L"ico", ico), 0u);

    // Two tables, the furthest ending at 301, rounded up to 304.
    auto ttf = Header("\0\x01\0\0\0\x02\0\x20\0\x01\0\0"s, 400);
    Put32BigEndian(ttf, 12 + 8, 44);
    Put32BigEndian(ttf, 12 + 12, 100);
    Put32BigEndian(ttf, 28 + 8, 200);
    Put32BigEndian(ttf, 28 + 12, 101);
    EXPECT_EQ(SizeOf(L"ttf", ttf), 304u);
    ttf[11] = 5; // a range shift that does not fit the table count
    EXPECT_EQ(SizeOf(L"ttf", ttf), 0u);
}

TEST(DetectFileSize, MetafileWithAndWithoutPlaceableHeader)
{
    auto wmf = Header("\x01\0\x09\0"s, 100);
    Put32(wmf, 6, 30);
    EXPECT_EQ(SizeOf(L"wmf", wmf), 60u);
    Put32(wmf, 6, 500);
    EXPECT_EQ(SizeOf(L"wmf", wmf), 1000u); // header size 9: trusted even past the data
    wmf[2] = 8;
    EXPECT_EQ(SizeOf(L"wmf", wmf), 100u);

    auto placeable = Header("\xD7\xCD\xC6\x9A", 200);
    placeable[22 + 2] = 9;
    Put32(placeable, 22 + 6, 40);
    EXPECT_EQ(SizeOf(L"wmf", placeable), 102u);
}

TEST(DetectFileSize, MovieAtomsEndAtTheFirstBadAtom)
{
    auto mov = Header("", 100);
    Put32BigEndian(mov, 0, 20);
    std::copy_n("ftyp", 4, mov.begin() + 4);
    Put32BigEndian(mov, 20, 30);
    std::copy_n("moov", 4, mov.begin() + 24);
    Put32BigEndian(mov, 50, 8);
    std::copy_n("\x01\x02zz", 4, mov.begin() + 54);
    EXPECT_EQ(SizeOf(L"mov", mov), 50u);

    // A size that would wrap back in 32 bits ends the walk.
    Put32BigEndian(mov, 20, 0xFFFFFFF8);
    EXPECT_EQ(SizeOf(L"mov", mov), 20u);
}

TEST(DetectFileSize, PortablePixmapHeader)
{
    EXPECT_EQ(SizeOf(L"ppm", Trailed(Bytes("P6\n640 480\n255\n"), 10)), 640u * 480 * 3 + 15);
    EXPECT_EQ(SizeOf(L"ppm", Trailed(Bytes("P6\n640 480\n65535\n"), 10)), 640u * 480 * 6 + 17);
    // 65535 x 65535 x 6 bytes does not fit 32 bits.
    EXPECT_EQ(SizeOf(L"ppm", Trailed(Bytes("P6\n65535 65535\n65535\n"), 10)), 0u);
    EXPECT_EQ(SizeOf(L"ppm", Trailed(Bytes("P6 640 480\n255\n"), 10)), 25u);
    EXPECT_EQ(SizeOf(L"ppm", Trailed(Bytes("P6\n70000 480\n255\n"), 10)), 27u);
}

TEST(DetectFileSize, ExecutableEndsAtItsFurthestSection)
{
    auto exe = Header("MZ", 0x400);
    Put32(exe, 60, 0x80);
    std::copy_n("PE\0\0", 4, exe.begin() + 0x80);
    Put16(exe, 0x84 + 2, 2);     // sections
    Put16(exe, 0x84 + 16, 0xE0); // optional header size
    const size_t table = 0x80 + 24 + 0xE0;
    Put32(exe, table + 16, 0x100);
    Put32(exe, table + 20, 0x200);
    Put32(exe, table + 40 + 16, 0x80);
    Put32(exe, table + 40 + 20, 0x80000300); // top bit ignored
    EXPECT_EQ(SizeOf(L"exe", exe), 0x380u);
    exe.resize(0x300);
    EXPECT_EQ(SizeOf(L"exe", exe), 0x300u);

    auto dos = Header("MZ", 0x400);
    Put32(dos, 60, 0x120);
    EXPECT_EQ(SizeOf(L"exe", dos), 0x120u);
    Put32(dos, 60, 0x500);
    EXPECT_EQ(SizeOf(L"exe", dos), 0u);
}

TEST(DetectFileSize, HtmlEndsAtItsClosingTag)
{
    EXPECT_EQ(SizeOf(L"htm", Trailed(Bytes("<html><body>x</body></html>\r\n"))), 29u);
    EXPECT_EQ(SizeOf(L"htm", Trailed(Bytes("<HTML></HTML>\n"))), 13u + 0u);
    EXPECT_EQ(SizeOf(L"htm", Bytes("<html><body>")), 0u);
}

TEST(DetectFileSize, PngEndTagAcrossAWindowBoundary)
{
    const std::vector<uint8_t> png = ReadFileBytes(FormatSample("picture.png"));
    // IEND begins 2 bytes before the end of the first 102400-byte window.
    std::vector<uint8_t> data(png.begin(), png.begin() + 33);
    data.resize(102398, 0);
    const auto end = Bytes("IEND\xAE\x42\x60\x82");
    data.insert(data.end(), end.begin(), end.end());
    EXPECT_EQ(SizeOf(L"png", Trailed(data)), 102398u + 8);

    std::vector<uint8_t> noEnd(png.begin(), png.end() - 12);
    EXPECT_EQ(SizeOf(L"png", Trailed(noEnd, 200000, 0)), 0u);
}

TEST(DetectFileSize, GifWithUndefinedCodeIsNotDetermined)
{
    // 1x1 screen, no colour table, one image whose first code (7 of 2-bit + 1 width) is undefined.
    const auto gif = Bytes("GIF89a\x01\0\x01\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x01\x07\0;"s);
    EXPECT_EQ(SizeOf(L"gif", Trailed(gif, 10)), gif.size() + 10);
}

// The block walk ends at the first byte that starts no block; extensions are passed over sub-block
// by sub-block, whatever bytes their data holds.
TEST(DetectFileSize, GifBlockWalk)
{
    // A 1x1 image: clear, pixel 0, end of information at code size 2; then its empty sub-block.
    const std::string image = ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0"s;
    const std::string header = "GIF89a\x01\0\x01\0\0\0\0"s;
    struct Case
    {
        const char* what;
        std::string gif;
        size_t trailing; // filler bytes after the file
        uint8_t filler;
        uint32_t expected;
    };
    const Case cases[] = {
        {"header alone, then free space", header, 1 << 20, 0, 13},
        {"header with a colour table, then free space", "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xFF\xFF\xFF"s,
         1 << 20, 0, 19},
        {"an extension, then a byte that starts no block", header + "!\xF9\x04\0\0\0\0\0\x07"s + image + ";",
         100, 0x5A, 13 + 8},
        {"a comment over two sub-blocks holding ',' and ';'",
         header +
             "!\xFE\x03"
             "a,b\x02;!\0"s +
             image + ";",
         100, 0x5A, 13 + 10 + 15 + 1},
        {"an extension with no sub-blocks", header + "!\xF9\0"s + image + ";", 100, 0x5A, 13 + 3 + 15 + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeOf(L"gif", Trailed(Bytes(c.gif), c.trailing, c.filler)), c.expected) << c.what;
}

TEST(DetectFileSize, PhotoshopWalksStopAtTheData)
{
    const std::vector<uint8_t> psd = ReadFileBytes(FormatSample("picture-rle.psd"));
    std::vector<uint8_t> cut(psd.begin(), psd.end() - 10);
    const uint32_t size = SizeOf(L"psd", cut);
    EXPECT_LT(size, cut.size());

    // A height near 2^32 gives the start of the image data at once.
    std::vector<uint8_t> huge = psd;
    Put32BigEndian(huge, 14, 0xFFFFFFFF);
    EXPECT_LT(SizeOf(L"psd", huge), psd.size());
}

// A search with the memo finds what a search without it finds, whatever views look at the source
// and in whatever order: starts, view lengths, ranges and pattern sets at random over data with
// the patterns strewn in it, filler at the limit included.
TEST(ByteSearchMemo, FindsWhatAPlainSearchFinds)
{
    std::mt19937 random(29);
    std::vector<uint8_t> data(3 << 20);
    for (uint8_t& byte : data)
        byte = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0x41);
    const std::vector<std::string> strewn = {"IEND", "\xFF\xD9", "\xCC\xCC", "</html>", "</HTML>"};
    for (int i = 0; i < 400; ++i) {
        const std::string& pattern = strewn[random() % strewn.size()];
        std::copy(pattern.begin(), pattern.end(), data.begin() + random() % (data.size() - pattern.size()));
    }
    const uint64_t limit = data.size() - 1000; // the last bytes read as filler
    CountingReader memoReader(data), plainReader(data);
    CByteSearchMemo memo;
    for (int query = 0; query < 3000; ++query) {
        // Mostly forward, as a raw pass goes; now and then back.
        const uint64_t start = query % 10 == 0 ? random() % limit : (query * 997 + random() % 4096) % limit;
        const auto length = static_cast<uint32_t>(random() % 2 == 0 ? 1u << 20 : random() % 300000);
        memoReader.Reader.SetView(start, length, limit);
        plainReader.Reader.SetView(start, length, limit);
        const uint64_t viewLength = memoReader.Reader.GetViewLength();
        const uint64_t from = viewLength ? random() % viewLength : 0;
        const uint64_t end = std::min<uint64_t>(viewLength, from + random() % (viewLength + 1));
        SCOPED_TRACE("query " + std::to_string(query) + " view " + std::to_string(start) + "+" +
                     std::to_string(viewLength) + " range " + std::to_string(from) + ".." +
                     std::to_string(end));
        CByteSearch withMemo(memoReader.Reader, &memo);
        CByteSearch plain(plainReader.Reader);
        switch (query % 3) {
        case 0:
            ASSERT_EQ(withMemo.Find(from, end, {"IEND"}), plain.Find(from, end, {"IEND"}));
            break;
        case 1:
            ASSERT_EQ(withMemo.Find(from, end, {"\xFF\xD9", "\xCC\xCC"}),
                      plain.Find(from, end, {"\xFF\xD9", "\xCC\xCC"}));
            break;
        default:
            ASSERT_EQ(withMemo.Find(from, end, {"</html>", "</HTML>"}),
                      plain.Find(from, end, {"</html>", "</HTML>"}));
            break;
        }
    }
}

// A raw pass sizes every file it finds through a view that runs to the end of the area it may
// cover. Pictures without their end marker must not make each search read on to the end of its
// view again: with the pass's memo each byte is searched about once, and every size stays the same.
TEST(ByteSearchMemo, SizingManyFilesOfOneSourceReadsEachByteAboutOnce)
{
    const std::vector<uint8_t> png = ReadFileBytes(FormatSample("picture.png"));
    const std::vector<uint8_t> jpeg = ReadFileBytes(FormatSample("picture.jpg"));
    const auto html = Bytes("<html><body>");
    std::vector<uint8_t> data(8 << 20, 0x20);
    struct Found
    {
        uint64_t Start;
        const wchar_t* Extension;
    };
    std::vector<Found> files;
    for (uint64_t at = 0; at + png.size() < data.size(); at += 64 << 10) {
        const size_t kind = files.size() % 4;
        // Pictures cut before their end marker, a page without its closing tag, and whole pictures.
        const std::vector<uint8_t>& bytes = kind == 1 ? jpeg : kind == 2 ? html : png;
        const size_t kept = kind == 0 || kind == 1 ? bytes.size() / 2 : bytes.size();
        std::copy_n(bytes.begin(), kept, data.begin() + static_cast<std::ptrdiff_t>(at));
        files.push_back({at, kind == 1 ? L"jpg" : kind == 2 ? L"htm" : L"png"});
    }
    CountingReader memoReader(data), plainReader(data);
    CByteSearchMemo memo;
    for (const Found& file : files) {
        SCOPED_TRACE(std::to_string(file.Start));
        memoReader.Reader.SetView(file.Start, 0x4000000, data.size());
        plainReader.Reader.SetView(file.Start, 0x4000000, data.size());
        const uint32_t size = DetectFileSize(TypeOf(file.Extension), memoReader.Reader, &memo);
        ASSERT_EQ(size, DetectFileSize(TypeOf(file.Extension), plainReader.Reader));
    }
    EXPECT_GT(plainReader.BytesRead, 10 * data.size()); // every search reads on to its view's end
    EXPECT_LT(memoReader.BytesRead, 4 * data.size()) << plainReader.BytesRead;
}

// A reader through a small window, so that what it reads counts the bytes walked over.
struct SmallWindowReader
{
    explicit SmallWindowReader(const std::vector<uint8_t>& data) : Window(4096)
    {
        Reader.AttachWindowSource(std::make_unique<CCountingSource>(data, BytesRead), Window.data(),
                                  static_cast<uint32_t>(Window.size()));
    }
    uint64_t BytesRead = 0;
    std::vector<uint8_t> Window;
    CDataReader Reader;
};

// Files whose blocks run on through the sectors after them, so that the header at every sector lies
// inside the blocks of the one before and the walk from each header joins the same chain: a raw pass
// that sizes a file at every sector start must not step along that chain again from each of them.
// With the pass's memo the source is read about once, and every size stays what a walk of its own
// gives; files whose blocks end where they should keep their sizes too.
TEST(ByteSearchMemo, WalksThatJoinOneChainReadItAboutOnce)
{
    constexpr size_t SectorBytes = 512;
    const std::string gifHeader = "GIF89a\x01\0\x01\0\0\0\0"s;
    // A 1x1 image: clear, pixel 0, end of information at code size 2; then its empty sub-block.
    const std::string gifImage = ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0"s;
    // A comment at `at` whose 255-byte sub-blocks go on every 256 bytes, on into the next sector.
    const auto gifComment = [&](std::string sector, size_t at) {
        sector.resize(SectorBytes, '\0');
        sector.replace(at, 2, "!\xFE");
        for (size_t length = at + 2; length < SectorBytes; length += 256)
            sector[length] = '\xFF';
        return sector;
    };
    struct Case
    {
        const char* what;
        const wchar_t* extension;
        CByteSearchMemo::Walk walk;
        std::string sector; // repeated over the data, a file sized at each
        bool chained;       // whether each file's blocks run on to the data's end
        bool searches;      // whether each size searches for an end marker, through a window of its own
    };
    using Walk = CByteSearchMemo::Walk;
    const Case cases[] = {
        {"GIF comments whose sub-blocks run on through every header", L"gif", Walk::GifBlocks,
         gifComment(gifHeader, 13), true, false},
        {"the same after an image in each GIF", L"gif", Walk::GifBlocks, gifComment(gifHeader + gifImage, 28),
         true, false},
        {"JPEG APP1 segments that end where the next sector's begins", L"jpg", Walk::JpegMarkers,
         "\xFF\xD8\xFF\xE1\x01\xFE"s, true, false},
        {"JPEG scans whose end marker the next sector's image follows", L"jpg", Walk::JpegMarkers,
         "\xFF\xD8\xFF\xDA\0\x02\x11\x22\xFF\xD9"s, true, true},
        {"QuickTime atoms that end where the next sector's begins", L"mov", Walk::MovieAtoms,
         "\0\0\x02\0moov"s, true, false},
        {"ZIP local headers whose member data ends where the next sector's header begins", L"zip",
         Walk::ZipRecords, "PK\x03\x04\x0A\0\0\0\0\0\0\0\0\0\0\0\0\0\xDD\x01\0\0\xDD\x01\0\0\x05\0\0\0a.txt"s,
         true, false},
        {"RAR blocks whose added data ends where the next sector's marker begins", L"rar", Walk::RarBlocks,
         "Rar!\x1A\x07\0\0\0\x77\0\0\x0B\0\xEE\x01\0\0"s, true, false},
        {"GIFs whose comment and image end in their own sector", L"gif", Walk::GifBlocks,
         gifHeader + "!\xFE\x03"s + "abc\0"s + gifImage + ";", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sector = c.sector;
        sector.resize(SectorBytes, '\0');
        std::vector<uint8_t> data;
        for (size_t i = 0; i < 1024; ++i)
            data.insert(data.end(), sector.begin(), sector.end());
        // Views run past the data's end, where the walks meet filler, as at a volume's end.
        const uint32_t viewBytes = static_cast<uint32_t>(2 * data.size());
        SmallWindowReader memoReader(data), plainReader(data);
        CByteSearchMemo memo;
        for (uint64_t start = 0; start < data.size(); start += SectorBytes) {
            memoReader.Reader.SetView(start, viewBytes, data.size());
            plainReader.Reader.SetView(start, viewBytes, data.size());
            const uint32_t size = DetectFileSize(TypeOf(c.extension), memoReader.Reader, &memo);
            ASSERT_EQ(size, DetectFileSize(TypeOf(c.extension), plainReader.Reader)) << "at " << start;
            if (!c.chained) {
                ASSERT_LT(size, SectorBytes) << "at " << start;
            }
        }
        const size_t files = data.size() / SectorBytes;
        if (c.chained) {
            EXPECT_GT(plainReader.BytesRead, 50 * data.size()); // each walk reads on to the data's end
        }
        // Each walk goes on at most 4 KiB beside another before it meets what that one left.
        EXPECT_LT(memo.Walks(c.walk).Steps(), 64 * files);
        if (!c.searches) {
            EXPECT_LT(memoReader.BytesRead, 4 * data.size()) << plainReader.BytesRead;
        }
    }
}

// A raw pass sizes files while it reads: a walk whose search for an end marker needs blocks still to
// come leaves off there and is run again later. JPEG segments that lead through every sector to a
// scan in the middle of the data, whose end lies past the blocks held: each file's walk waits there,
// and those after the first must not step along the chain up to it again.
TEST(ByteSearchMemo, WalksThatWaitForBlocksToComeLeaveWhatTheyLearnt)
{
    std::string sector = "\xFF\xD8\xFF\xE1\x01\xFE"s;
    sector.resize(512, '\0');
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 1024; ++i)
        data.insert(data.end(), sector.begin(), sector.end());
    const uint64_t scan = data.size() / 2;
    data[scan + 3] = 0xDA;
    CByteSearchStream stream(data.size());
    CByteSearchMemo memo;
    memo.AttachStream(&stream);
    stream.Take(0, data.data(), scan + 512, scan + 512, true);
    SmallWindowReader reader(data);
    size_t waited = 0;
    for (uint64_t start = 0; start < scan; start += 512) {
        reader.Reader.SetView(start, 0x4000000, data.size());
        std::vector<ByteSearchAnswer> answers;
        try {
            const CByteSearchStream::CRun run(stream, answers, nullptr, true);
            DetectFileSize(TypeOf(L"jpg"), reader.Reader, &memo);
        } catch (const CByteSearchPending&) {
            ++waited;
        }
    }
    EXPECT_EQ(waited, scan / 512);
    EXPECT_LT(memo.Walks(CByteSearchMemo::Walk::JpegMarkers).Steps(), 64 * waited);
    // Each walk reads its header, the stretch to where it meets what the first one left, and the scan.
    EXPECT_LT(reader.BytesRead, waited * 16384);
}

// Walks with the memo give what walks of their own give, over data strewn with the blocks of GIF,
// JPEG and QuickTime files whose chains cross and join, through views of any length (some ending
// inside the chains, some past the data's end) at starts that mostly go forward, as a raw pass goes.
TEST(ByteSearchMemo, WalksGiveWhatWalksOfTheirOwnGive)
{
    std::mt19937 random(41);
    // Stretches of 64 KiB whose sectors each begin a file whose blocks mostly run on into the next
    // sector, now and then cut, lengthened or ended; then pieces of blocks strewn over all of it.
    std::vector<uint8_t> data(1 << 20, 0);
    const auto put = [&](size_t at, const std::string& bytes) {
        std::copy_n(bytes.begin(), std::min(bytes.size(), data.size() - at), data.begin() + at);
    };
    const auto odd = [&](uint8_t usual) {
        return static_cast<uint8_t>(random() % 8 == 0 ? random() : usual);
    };
    // An image of one-byte sub-blocks, each holding about three pixels, and a comment after it.
    std::string image = ",\0\0\0\0\x01\0\x01\0\0\x02"s;
    for (int i = 0; i < 8; ++i)
        image += "\x01\0"s;
    image += "\0!\xFE"s;
    for (size_t stretch = 0; stretch < data.size(); stretch += 64 << 10) {
        const size_t kind = random() % 3;
        for (size_t sector = stretch; sector < stretch + (64 << 10); sector += 512) {
            if (kind == 0) {
                // Screens of 1 to 4 by 1 to 4 pixels: where an image's data ends depends on them.
                put(sector, "GIF89a"s + static_cast<char>(1 + random() % 4) + "\0"s +
                                static_cast<char>(1 + random() % 4) + "\0\0\0\0!\xFE"s);
                for (size_t length = sector + 15; length < sector + 512; length += 256)
                    data[length] = odd(0xFF);
                // Now and then the comment ends, an image follows, and a comment after it joins the
                // sub-blocks again: where the image's data ends depends on the screen.
                if (random() % 4 == 0)
                    put(sector + 271, "\0"s + image + "\xE0"s);
            } else if (kind == 1) {
                put(sector, "\xFF\xD8\xFF"s + static_cast<char>(random() % 6 == 0 ? 0xDA : 0xE1) + "\x01"s +
                                static_cast<char>(odd(0xFE)));
                if (random() % 4 == 0)
                    put(sector + 100 + random() % 400, "\xFF\xD9"s);
            } else {
                put(sector, "\0\0\x02"s + static_cast<char>(odd(0)) + "moov"s);
            }
        }
    }
    const std::vector<std::string> strewn = {
        "\0;"s, image, "\0"s + image, "\xFF\xD9\0\0"s, "\xFF\xFF\xFF\xFF"s, "\x80"s};
    for (int i = 0; i < 2000; ++i)
        put(random() % data.size(), strewn[random() % strewn.size()]);
    const uint64_t limit = data.size() - 3000; // the last bytes read as filler
    const char* const names[] = {"gif", "jpg", "mov"};
    const wchar_t* const extensions[] = {L"gif", L"jpg", L"mov"};
    CountingReader memoReader(data), plainReader(data);
    CByteSearchMemo memo;
    for (int query = 0; query < 3000; ++query) {
        const uint64_t start =
            query % 20 == 0 ? random() % limit : (query * 331 + random() % 2048) % limit / 512 * 512;
        const auto length = static_cast<uint32_t>(random() % 4 != 0 ? 2 << 20 : random() % 200000);
        const size_t kind = random() % 3;
        const wchar_t* extension = extensions[kind];
        memoReader.Reader.SetView(start, length, limit);
        plainReader.Reader.SetView(start, length, limit);
        const uint32_t size = DetectFileSize(TypeOf(extension), memoReader.Reader, &memo);
        ASSERT_EQ(size, DetectFileSize(TypeOf(extension), plainReader.Reader))
            << "query " << query << " at " << start << "+" << length << " as " << names[kind];
    }
}

// The same for the records of ZIP archives and the blocks of RAR archives: chains of local headers
// and of blocks through every sector, now and then cut, lengthened, led into a central directory or
// an end record, with records strewn over all of it (a ZIP64 end record whose size runs past every
// view among them).
TEST(ByteSearchMemo, ArchiveWalksGiveWhatWalksOfTheirOwnGive)
{
    std::mt19937 random(43);
    std::vector<uint8_t> data(512 << 10, 0);
    const auto put = [&](size_t at, const std::string& bytes) {
        std::copy_n(bytes.begin(), std::min(bytes.size(), data.size() - at), data.begin() + at);
    };
    const auto le16 = [](uint32_t value) { return std::string{char(value), char(value >> 8)}; };
    const auto le32 = [&](uint32_t value) { return le16(value) + le16(value >> 16); };
    const auto odd = [&](uint32_t usual) { return random() % 8 == 0 ? usual + random() % 600 - 300 : usual; };
    for (size_t stretch = 0; stretch < data.size(); stretch += 64 << 10) {
        const bool zip = stretch / (64 << 10) % 2 == 0;
        for (size_t sector = stretch; sector < stretch + (64 << 10); sector += 512) {
            if (zip) {
                // Flags bit 3 adds a 12-byte descriptor; names of 5 bytes fill the sector with 477.
                put(sector, "PK\x03\x04\x0A\0"s + le16(random() % 10 == 0 ? 8 : 0) + std::string(10, '\0') +
                                le32(odd(477)) + le32(477) + le16(5) + le16(0) + "a.txt");
                if (random() % 10 == 0)
                    put(sector + 400, "PK\x01\x02"s + std::string(24, '\0') + le16(random() % 80) + le16(0) +
                                          le16(random() % 40) + std::string(12, '\0'));
                if (random() % 10 == 0)
                    put(sector + 300, "PK\x05\x06"s + std::string(16, '\0') + le16(random() % 300));
            } else {
                put(sector, "Rar!\x1A\x07\0\0\0"s + static_cast<char>(0x72 + random() % 10) + "\0\0"s +
                                le16(11) + le32(odd(494)));
            }
        }
    }
    const std::vector<std::string> strewn = {
        "PK\x03\x04"s,       "PK\x05\x06"s,
        "PK\x06\x07"s,       "PK\x06\x06\xF0\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s,
        "PK\x05\x05\x10\0"s, "\0\0\x7B\0\0\x14\0"s,
        "Rar!\x1A\x07\0"s};
    for (int i = 0; i < 1000; ++i)
        put(random() % data.size(), strewn[random() % strewn.size()]);
    const uint64_t limit = data.size() - 3000; // the last bytes read as filler
    CountingReader memoReader(data), plainReader(data);
    CByteSearchMemo memo;
    for (int query = 0; query < 3000; ++query) {
        const uint64_t start =
            query % 20 == 0 ? random() % limit : (query * 173 + random() % 2048) % limit / 512 * 512;
        // Some views end inside a header a few sectors on, where a longer view reads on.
        const uint32_t pick = random() % 4;
        const auto length = static_cast<uint32_t>(pick == 0   ? random() % 100000
                                                  : pick == 1 ? (1 + random() % 64) * 512 + random() % 40
                                                              : 2 << 20);
        const bool zip = start / (64 << 10) % 2 == 0;
        memoReader.Reader.SetView(start, length, limit);
        plainReader.Reader.SetView(start, length, limit);
        const wchar_t* extension = zip ? L"zip" : L"rar";
        const uint32_t size = DetectFileSize(TypeOf(extension), memoReader.Reader, &memo);
        ASSERT_EQ(size, DetectFileSize(TypeOf(extension), plainReader.Reader))
            << "query " << query << " at " << start << "+" << length << (zip ? " as zip" : " as rar");
    }
}

// A window source that fails like a disk that went away in the middle of a read.
class CFailingSource : public CWindowSource
{
public:
    uint32_t ReadAt(uint64_t, uint8_t*, uint32_t) override { throw std::runtime_error("device gone"); }
};

TEST(DetectFileSize, FaultGivesZeroAndOneLogLine)
{
    const auto log = BuildScratchDir() / "detect-file-size.log";
    std::filesystem::remove(log);
    ASSERT_EQ(theLog.Open(log.wstring(), Overwrite, L"Ondrevo", L"1", L"0", L"", L"", L"", L""), 0);

    std::vector<uint8_t> window(4096);
    CDataReader reader;
    reader.AttachWindowSource(std::make_unique<CFailingSource>(), window.data(), window.size());
    reader.SetView(0, 100000, 100000);
    EXPECT_EQ(DetectFileSize(TypeOf(L"jpg"), reader), 0u);
    theLog.Close();

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("DetectFileSize: Unknown exception"), std::string::npos) << text.str();
}

} // namespace
