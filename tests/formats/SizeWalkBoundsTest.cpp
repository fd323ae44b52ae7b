// Size walks over headers that claim more than a real file of their kind holds: a raw pass sizes a
// file at every cluster that begins one, so a header whose count runs its directory or table through
// the headers after it must cost about what its own file holds, and walks that pass through one long
// stretch must not each leave a record at every step of it. Honest files keep the sizes the full
// walks give.
#include "FormatSamples.h"
#include "formats/FileTypes.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/DetectFileSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using namespace std::string_literals;
using namespace ondrevo::test;

constexpr size_t SectorBytes = 512;

const FileType& TypeOf(const std::wstring& extension)
{
    const FileType* type = theFileTypes.FindByFileName(L"file." + extension);
    EXPECT_NE(type, nullptr);
    return *type;
}

void Put16(std::vector<uint8_t>& data, size_t at, uint16_t value)
{
    data[at] = static_cast<uint8_t>(value);
    data[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    Put16(data, at, static_cast<uint16_t>(value));
    Put16(data, at + 2, static_cast<uint16_t>(value >> 16));
}
void Put16BigEndian(std::vector<uint8_t>& data, size_t at, uint16_t value)
{
    data[at] = static_cast<uint8_t>(value >> 8);
    data[at + 1] = static_cast<uint8_t>(value);
}
void Put32BigEndian(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    Put16BigEndian(data, at, static_cast<uint16_t>(value >> 16));
    Put16BigEndian(data, at + 2, static_cast<uint16_t>(value));
}

// Fields of the data as the size rules read them: filler past its end.
uint64_t U16(const std::vector<uint8_t>& data, uint64_t at, bool bigEndian = false)
{
    const auto byte = [&](uint64_t i) -> uint64_t { return i < data.size() ? data[i] : 0xCC; };
    return bigEndian ? byte(at) << 8 | byte(at + 1) : byte(at) | byte(at + 1) << 8;
}
uint64_t U32(const std::vector<uint8_t>& data, uint64_t at, bool bigEndian = false)
{
    return bigEndian ? U16(data, at, true) << 16 | U16(data, at + 2, true)
                     : U16(data, at) | U16(data, at + 2) << 16;
}

// The full walks the bounded ones replace: every entry the header counts.
uint64_t FullExeWalk(const std::vector<uint8_t>& data)
{
    const uint64_t header = U32(data, 60);
    const uint64_t table = header + 24 + U16(data, header + 20);
    uint64_t end = table;
    for (uint64_t i = 0; i < U16(data, header + 6); ++i)
        end = std::max(end, (U32(data, table + 40 * i + 20) & 0x7FFFFFFF) + U32(data, table + 40 * i + 16));
    return std::min<uint64_t>(end, data.size());
}
uint64_t FullIconWalk(const std::vector<uint8_t>& data)
{
    uint64_t end = 22;
    for (uint64_t i = 0; i < U16(data, 4); ++i)
        end = std::max(end, U32(data, 6 + 16 * i + 12) + U32(data, 6 + 16 * i + 8));
    return std::min<uint64_t>(end, data.size());
}
uint64_t FullFontWalk(const std::vector<uint8_t>& data)
{
    uint64_t end = 12;
    for (uint64_t i = 0; i < U16(data, 4, true); ++i)
        end = std::max(end, U32(data, 12 + 16 * i + 8, true) + U32(data, 12 + 16 * i + 12, true));
    return std::min<uint64_t>((end + 3) & ~3ull, data.size());
}
uint64_t FullPhotoshopRowWalk(const std::vector<uint8_t>& data)
{
    const uint64_t resources = U32(data, 26, true) + 30;
    const uint64_t layers = resources + 4 + U32(data, resources, true);
    const uint64_t image = layers + 4 + U32(data, layers, true);
    const uint64_t rows = U16(data, 12, true) * U32(data, 14, true);
    uint64_t size = image + 2 + 2 * rows;
    for (uint64_t row = 0; row < rows; ++row)
        size += U16(data, image + 2 + 2 * row, true);
    return size <= data.size() ? size : image + 2;
}

// An executable of count sections of 0x200 bytes each after its headers, in memory one page apart.
std::vector<uint8_t> Executable(uint32_t count, bool firstUninitialised = false)
{
    const size_t table = 0x80 + 24 + 0xE0;
    const size_t headers = (table + 40 * count + 0x1FF) & ~size_t{0x1FF};
    std::vector<uint8_t> data(headers + 0x200 * count + 100, 0x5A);
    std::fill_n(data.begin(), headers, 0);
    data[0] = 'M';
    data[1] = 'Z';
    Put32(data, 60, 0x80);
    std::copy_n("PE\0\0", 4, data.begin() + 0x80);
    Put16(data, 0x84 + 2, static_cast<uint16_t>(count));
    Put16(data, 0x84 + 16, 0xE0);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = table + 40 * i;
        std::copy_n(".sect", 5, data.begin() + static_cast<std::ptrdiff_t>(entry));
        Put32(data, entry + 8, 0x1000);
        Put32(data, entry + 12, 0x1000 * (i + 1));
        const bool raw = !(firstUninitialised && i == 0);
        Put32(data, entry + 16, raw ? 0x200 : 0);
        Put32(data, entry + 20, raw ? static_cast<uint32_t>(headers + 0x200 * i) : 0);
    }
    return data;
}

// An icon (or cursor) of count images of 40 + 4 x count bytes, the largest last.
std::vector<uint8_t> Icon(uint16_t count, uint8_t kind = 1)
{
    const size_t directoryEnd = 6 + 16 * size_t{count};
    std::vector<uint8_t> data(directoryEnd, 0);
    data[2] = kind;
    Put16(data, 4, count);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * size_t{i};
        data[entry] = data[entry + 1] = 16;
        Put16(data, entry + 4, 1);
        Put16(data, entry + 6, 32);
        Put32(data, entry + 8, 40 + 4 * i);
        Put32(data, entry + 12, static_cast<uint32_t>(data.size()));
        data.resize(data.size() + 40 + 4 * i, 0x33);
    }
    data.resize(data.size() + 100, 0x5A);
    return data;
}

// A TrueType font of count tables, listed by tag but kept in reverse order, each 10 bytes.
std::vector<uint8_t> Font(uint16_t count)
{
    const uint16_t power = static_cast<uint16_t>(1u << (31 - __builtin_clz(count)));
    std::vector<uint8_t> data(12 + 16 * size_t{count}, 0);
    Put32BigEndian(data, 0, 0x00010000);
    Put16BigEndian(data, 4, count);
    Put16BigEndian(data, 6, static_cast<uint16_t>(16 * power));
    Put16BigEndian(data, 10, static_cast<uint16_t>(16 * count - 16 * power));
    const size_t tables = data.size();
    for (uint16_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * size_t{i};
        Put32BigEndian(data, record, 0x61616161u + i);
        Put32BigEndian(data, record + 8, static_cast<uint32_t>(tables + 12 * (count - 1 - i)));
        Put32BigEndian(data, record + 12, 10);
    }
    data.resize(tables + 12 * size_t{count}, 0x44);
    data.resize(data.size() + 100, 0x5A);
    return data;
}

// A Photoshop image of run-length rows, channels x height of them, each 2 + row % 7 bytes long.
std::vector<uint8_t> RunLengthPhotoshop(uint16_t channels, uint32_t height)
{
    std::vector<uint8_t> data(52, 0);
    std::copy_n("8BPS\0\x01", 6, data.begin());
    Put16BigEndian(data, 12, channels);
    Put32BigEndian(data, 14, height);
    Put32BigEndian(data, 18, 9);
    Put16BigEndian(data, 22, 8);
    Put16BigEndian(data, 24, 3);
    Put32BigEndian(data, 30, 12);
    std::copy_n("8BIM\x03\xED", 6, data.begin() + 34);
    Put16BigEndian(data, 50, 1);
    const uint64_t rows = uint64_t{channels} * height;
    uint64_t sum = 0;
    for (uint64_t row = 0; row < rows; ++row) {
        data.push_back(0);
        data.push_back(static_cast<uint8_t>(2 + row % 7));
        sum += 2 + row % 7;
    }
    data.resize(data.size() + sum, 0x11);
    data.resize(data.size() + 100, 0x5A);
    return data;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> data, size_t size)
{
    data.resize(size);
    return data;
}

uint32_t SizeOf(const std::wstring& extension, const std::vector<uint8_t>& data)
{
    CMemoryReader memory(data);
    return DetectFileSize(TypeOf(extension), memory.Reader());
}

TEST(SizeWalkBounds, HonestFilesKeepTheSizesOfTheFullWalks)
{
    struct Case
    {
        std::string what;
        const wchar_t* extension;
        std::vector<uint8_t> data;
        std::function<uint64_t(const std::vector<uint8_t>&)> full;
    };
    std::vector<Case> cases;
    for (const uint32_t sections : {1u, 5u, 96u, 97u, 300u, 2000u}) {
        cases.push_back({"executable of " + std::to_string(sections) + " sections", L"exe",
                         Executable(sections), FullExeWalk});
        if (sections > 1)
            cases.push_back({"the same whose first section has no data", L"exe", Executable(sections, true),
                             FullExeWalk});
    }
    cases.push_back(
        {"executable cut inside its sections", L"exe", Cut(Executable(300), 0x8000), FullExeWalk});
    for (const uint16_t images : {1, 2, 40, 300}) {
        cases.push_back(
            {"icon of " + std::to_string(images) + " images", L"ico", Icon(images), FullIconWalk});
        cases.push_back(
            {"cursor of " + std::to_string(images) + " images", L"cur", Icon(images, 2), FullIconWalk});
    }
    cases.push_back({"icon cut inside its images", L"ico", Cut(Icon(300), 8000), FullIconWalk});
    cases.push_back({"the project's icon", L"ico", ReadFileBytes(FormatSample("icon.ico")), FullIconWalk});
    for (const uint16_t tables : {1, 12, 40, 300})
        cases.push_back(
            {"font of " + std::to_string(tables) + " tables", L"ttf", Font(tables), FullFontWalk});
    cases.push_back({"font cut inside its tables", L"ttf", Cut(Font(300), 3000), FullFontWalk});
    cases.push_back({"run-length Photoshop image", L"psd", RunLengthPhotoshop(3, 200), FullPhotoshopRowWalk});
    cases.push_back({"the same cut", L"psd", Cut(RunLengthPhotoshop(3, 200), 2000), FullPhotoshopRowWalk});
    cases.push_back({"the project's run-length Photoshop image", L"psd",
                     ReadFileBytes(FormatSample("picture-rle.psd")), FullPhotoshopRowWalk});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.data.empty());
        const uint64_t full = c.full(c.data);
        EXPECT_EQ(SizeOf(c.extension, c.data), full);
        if (c.what.find("cut") == std::string::npos && c.what.find("project") == std::string::npos) {
            EXPECT_EQ(full, c.data.size() - 100); // the files are built to end before their last 100 bytes
        }
    }
}

// A header in every sector whose count runs its directory or table through the sectors after it,
// sized at every sector as a raw pass sizes them: the walks read about the data once, where each
// once read on to the data's end.
TEST(SizeWalkBounds, HeadersWhoseCountsRunThroughTheHeadersAfterThem)
{
    std::vector<uint8_t> exe(SectorBytes, 0);
    exe[0] = 'M';
    exe[1] = 'Z';
    Put32(exe, 60, 0x40);
    std::copy_n("PE\0\0", 4, exe.begin() + 0x40);
    Put16(exe, 0x44 + 2, 0xFFFF);
    Put16(exe, 0x44 + 16, 0xE0);

    std::vector<uint8_t> icon(SectorBytes, 0);
    icon[2] = 1;
    Put16(icon, 4, 0xFFFF);
    icon[6] = icon[7] = 16;
    Put32(icon, 6 + 8, 1128);
    Put32(icon, 6 + 12, 0xFFFF * 16 + 6);
    // The same with entries in the rest of each sector that a real icon could have: the next
    // sector's header then lies inside an entry, whose image it places past any view.
    std::vector<uint8_t> fullIcon = icon;
    for (size_t entry = 22; entry + 16 <= SectorBytes; entry += 16) {
        Put32(fullIcon, entry + 8, 100);
        Put32(fullIcon, entry + 12, 0xFFFF * 16 + 6);
    }

    std::vector<uint8_t> font(SectorBytes, 0);
    Put32BigEndian(font, 0, 0x00010000);
    Put16BigEndian(font, 4, 8191);
    Put16BigEndian(font, 6, 0xFFFF);
    Put16BigEndian(font, 10, 8191 * 16 - 0xFFFF);

    // Rows of length 0 after the header: a full walk reads the whole table of 112,000 bytes.
    std::vector<uint8_t> psd = Cut(RunLengthPhotoshop(56, 1), 52);
    Put32BigEndian(psd, 14, 1000);
    psd.resize(SectorBytes, 0);

    struct Case
    {
        const char* what;
        const wchar_t* extension;
        const std::vector<uint8_t>& sector;
    };
    const Case cases[] = {
        {"executables of 65,535 sections", L"exe", exe},
        {"icons of 65,535 images", L"ico", icon},
        {"the same with entries between the headers", L"ico", fullIcon},
        {"fonts of 8,191 tables", L"ttf", font},
        {"Photoshop images of 56 x 1,000 run-length rows", L"psd", psd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data;
        for (size_t i = 0; i < 1024; ++i)
            data.insert(data.end(), c.sector.begin(), c.sector.end());
        // Through a window of 4 KiB, so that what the reader fetches counts the bytes walked over.
        uint64_t fetched = 0;
        std::vector<uint8_t> window(4096);
        CDataReader reader;
        reader.AttachWindowSource(std::make_unique<CCountingSource>(data, fetched), window.data(),
                                  static_cast<uint32_t>(window.size()));
        for (uint64_t start = 0; start < data.size(); start += SectorBytes) {
            reader.SetView(start, 0x4000000, data.size());
            DetectFileSize(TypeOf(c.extension), reader);
        }
        // A few sectors of its own for each header; the full walks read on through the headers after.
        EXPECT_LT(fetched, 4 * data.size());
    }
}

// One walk through a long stretch of short steps that each end what the walk can leave at once: a
// JPEG of back-to-back tiny scans (each search for the scan's end may wait for data to come, so the
// walk leaves what it learnt before each), a GIF of 1x1 images each followed by an empty comment
// (each image's data ends where the screen's pixel count says). The walk leaves a record at most at
// one state in each 4 KiB, and writes each of them about once; its size is what a walk without the
// memo gives.
TEST(SizeWalkBounds, OneWalkThroughManyShortStepsKeepsAndWritesLittle)
{
    std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    for (int i = 0; i < 20000; ++i)
        jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
    std::string gif = "GIF89a\x01\0\x01\0\0\0\0"s;
    for (int i = 0; i < 60000; ++i)
        gif += ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0!\xFE\0"s;
    gif += ";";
    struct Case
    {
        const char* what;
        const wchar_t* extension;
        CByteSearchMemo::Walk walk;
        std::vector<uint8_t> data;
        uint64_t steps; // states the walk steps from
    };
    using Walk = CByteSearchMemo::Walk;
    const Case cases[] = {
        {"JPEG of 20,000 tiny scans", L"jpg", Walk::JpegMarkers, jpeg, 20000},
        {"GIF of 60,000 images and comments", L"gif", Walk::GifBlocks, Bytes(gif), 180000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMemoryReader memoReader(c.data), plainReader(c.data);
        CByteSearchMemo memo;
        memoReader.Reader().SetView(0, 0x4000000, c.data.size() + 1000);
        plainReader.Reader().SetView(0, 0x4000000, c.data.size() + 1000);
        const uint32_t size = DetectFileSize(TypeOf(c.extension), memoReader.Reader(), &memo);
        EXPECT_EQ(size, DetectFileSize(TypeOf(c.extension), plainReader.Reader()));
        const CWalkMemo& walks = memo.Walks(c.walk);
        EXPECT_GE(walks.Steps(), c.steps);
        EXPECT_LT(walks.Records(), 2 * (c.data.size() / 4096 + 1));
        EXPECT_LT(walks.Writes(), 2 * c.steps);
    }
}

// GIFs whose comments run on through the headers after them to the image of the next sector, then
// on from its comment: the walk from every header passes through every image after it. Walks that
// joined go on alike through images whose data ends alike for their screens, so each walk meets
// what the one before left within 4 KiB instead of decoding every image on to the end again.
TEST(SizeWalkBounds, GifWalksThatPassManyImagesJoinOnce)
{
    std::string sector = "GIF89a\x01\0\x01\0\0\0\0"s;
    sector += "!\xFE\x20"s + std::string(0x20, 'c') + "\0"s; // a comment to 48
    sector += ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0"s;  // a 1x1 image to 63
    sector += "!\xFE\xFF"s;                                  // a comment from 64
    sector.resize(322, 'c');
    sector += "\xED"s; // on to the next sector's 48
    sector.resize(SectorBytes, 'c');
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 512; ++i)
        data.insert(data.end(), sector.begin(), sector.end());
    CountingReader memoReader(data), plainReader(data);
    CByteSearchMemo memo;
    uint64_t plainSteps = 0;
    for (uint64_t start = 0; start < data.size(); start += SectorBytes) {
        memoReader.Reader.SetView(start, 0x4000000, data.size());
        plainReader.Reader.SetView(start, 0x4000000, data.size());
        const uint32_t size = DetectFileSize(TypeOf(L"gif"), memoReader.Reader, &memo);
        ASSERT_EQ(size, DetectFileSize(TypeOf(L"gif"), plainReader.Reader)) << "at " << start;
        plainSteps += 4 * (data.size() - start) / SectorBytes;
    }
    const size_t files = data.size() / SectorBytes;
    EXPECT_LT(memo.Walks(CByteSearchMemo::Walk::GifBlocks).Steps(), 64 * files) << plainSteps;
}

// GIFs whose comments run on through the headers after them to one image whose data runs on for
// a mebibyte: every walk reaches that image, and once decoded it is not decoded again from its start
// by each of them, whatever their screens' sizes (which may stop the data early) and however far
// their views reach; each size stays what a walk without the memo gives.
TEST(SizeWalkBounds, GifWalksThatReachOneLongImageDecodeItAboutOnce)
{
    std::string header = "GIF89a\xFF\xFF\xFF\xFF\0\0\0!\xFE\xFF"s;
    header.resize(SectorBytes, 'c');
    header[271] = '\xFF'; // on to the next sector's 15
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 64; ++i) {
        // Screens of 65,535 x 65,535, 1,000 x 500 and 300 x 300 pixels: the last two stop inside
        // the data (about 900,000 codes of one pixel each).
        const uint16_t sides[3][2] = {{0xFFFF, 0xFFFF}, {1000, 500}, {300, 300}};
        std::string sector = header;
        for (int side = 0; side < 2; ++side) {
            sector[6 + 2 * side] = static_cast<char>(sides[i % 3][side]);
            sector[7 + 2 * side] = static_cast<char>(sides[i % 3][side] >> 8);
        }
        data.insert(data.end(), sector.begin(), sector.end());
    }
    // The last comment ends at the next sector's 15; an image of code size 8 follows, whose data of
    // 255-byte sub-blocks of code 0 runs to the end.
    data.resize(data.size() + 15, 'c');
    for (const char byte : "\0,\0\0\0\0\xFF\xFF\xFF\xFF\0\x08"s)
        data.push_back(static_cast<uint8_t>(byte));
    while (data.size() < (1u << 20)) {
        data.push_back(0xFF);
        data.resize(data.size() + 255, 0);
    }
    const auto fetching = [&](uint64_t& fetched, std::vector<uint8_t>& window) {
        auto reader = std::make_unique<CDataReader>();
        reader->AttachWindowSource(std::make_unique<CCountingSource>(data, fetched), window.data(),
                                   static_cast<uint32_t>(window.size()));
        return reader;
    };
    uint64_t memoFetched = 0, plainFetched = 0;
    std::vector<uint8_t> memoWindow(4096), plainWindow(4096);
    const auto memoReader = fetching(memoFetched, memoWindow);
    const auto plainReader = fetching(plainFetched, plainWindow);
    CByteSearchMemo memo;
    for (uint64_t start = 0; start < 64 * SectorBytes; start += SectorBytes) {
        // Every fourth view ends inside the image's data.
        const auto length = static_cast<uint32_t>(start % 2048 == 1536 ? 700000 - start : 0x4000000);
        memoReader->SetView(start, length, data.size());
        plainReader->SetView(start, length, data.size());
        const uint32_t size = DetectFileSize(TypeOf(L"gif"), *memoReader, &memo);
        ASSERT_EQ(size, DetectFileSize(TypeOf(L"gif"), *plainReader)) << "at " << start;
    }
    EXPECT_GT(plainFetched, 32 * data.size());
    EXPECT_LT(memoFetched, 4 * data.size()) << plainFetched;
}

// JPEG scans of 32 headers whose data have no end marker before one long run of the padding some
// cameras write after it (FF D9 00 00 again and again): every walk's scan ends there, and the run is
// stepped over about once between them, whether it ends inside the data or at its end.
TEST(SizeWalkBounds, JpegScansThatEndAtOneLongPaddingStepOverItOnce)
{
    for (const bool endsInside : {true, false}) {
        SCOPED_TRACE(endsInside ? "the run ends inside the data" : "the run ends at the data's end");
        std::vector<uint8_t> data;
        for (size_t i = 0; i < 32; ++i) {
            data.insert(data.end(), {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02});
            data.resize((i + 1) * SectorBytes, 0);
        }
        data.insert(data.end(), {0xFF, 0xD9});
        while (data.size() < (1u << 18))
            data.insert(data.end(), {0xFF, 0xD9, 0x00, 0x00});
        if (endsInside)
            data.resize(data.size() + SectorBytes, 0);
        uint64_t memoFetched = 0, plainFetched = 0;
        std::vector<uint8_t> memoWindow(4096), plainWindow(4096);
        CDataReader memoReader, plainReader;
        memoReader.AttachWindowSource(std::make_unique<CCountingSource>(data, memoFetched), memoWindow.data(),
                                      static_cast<uint32_t>(memoWindow.size()));
        plainReader.AttachWindowSource(std::make_unique<CCountingSource>(data, plainFetched),
                                       plainWindow.data(), static_cast<uint32_t>(plainWindow.size()));
        CByteSearchMemo memo;
        for (uint64_t start = 0; start < 32 * SectorBytes; start += SectorBytes) {
            memoReader.SetView(start, 0x4000000, data.size());
            plainReader.SetView(start, 0x4000000, data.size());
            const uint32_t size = DetectFileSize(TypeOf(L"jpg"), memoReader, &memo);
            ASSERT_EQ(size, DetectFileSize(TypeOf(L"jpg"), plainReader)) << "at " << start;
        }
        EXPECT_GT(plainFetched, 16 * data.size());
        EXPECT_LT(memoFetched, 4 * data.size()) << plainFetched;
    }
}

} // namespace
