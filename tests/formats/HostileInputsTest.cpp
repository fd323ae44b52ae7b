// Crafted files that once made detection, sizing or the previews stall or allocate without bound
// (tests/fixtures/formats/make-hostile.py writes them). Each check counts the work done or bounds
// what was made, never the time taken.
#include "FormatFixtures.h"
#include "FormatSamples.h"
#include "filesystems/DataReader.h"
#include "filesystems/WindowSource.h"
#include "formats/FileTypes.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"
#include "formats/images/TiffParser.h"
#include "formats/office/CompoundFile.h"
#include "formats/office/DocumentText.h"
#include "formats/office/Spreadsheet.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// Exported by the address sanitizer's runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#define ONDREVO_ALLOCATION_HOOKS 1
#endif

using namespace ondrevo::test;

namespace {

std::filesystem::path Crafted(const char* name)
{
    static const std::filesystem::path dir = [] {
        const auto folder = BuildScratchDir() / "hostile";
        int exitCode = 0;
        const std::string output =
            RunCommand("python3 '" + (FormatFixtureDir() / "make-hostile.py").string() + "' '" +
                           folder.string() + "' 2>&1",
                       exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        return folder;
    }();
    return dir / name;
}

// A reader over the data as a raw scan sees a deleted file's clusters: through a 64 KiB window.
struct WindowedReader
{
    WindowedReader(const std::vector<uint8_t>& data, uint64_t& fetched) : window(64 << 10)
    {
        reader.AttachWindowSource(std::make_unique<CCountingSource>(data, fetched), window.data(),
                                  static_cast<uint32_t>(window.size()));
        reader.SetView(0, static_cast<uint32_t>(data.size()), data.size());
    }
    std::vector<uint8_t> window;
    CDataReader reader;
};

#ifdef ONDREVO_ALLOCATION_HOOKS
// The largest single allocation made while one is alive, seen through the sanitizer's hooks.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_total{0};

void NoteAllocation(const volatile void*, size_t size)
{
    if (!g_watching.load(std::memory_order_relaxed))
        return;
    g_total.fetch_add(size, std::memory_order_relaxed);
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void NoteRelease(const volatile void*) {}

class CLargestAllocation
{
public:
    CLargestAllocation()
    {
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteRelease) != 0;
        m_usable = installed;
        g_largest = 0;
        g_total = 0;
        g_watching = true;
    }
    ~CLargestAllocation() { g_watching = false; }
    bool Usable() const { return m_usable; }
    size_t Bytes() const { return g_largest.load(); }
    // All the bytes allocated meanwhile, freed or not.
    size_t TotalBytes() const { return g_total.load(); }

private:
    bool m_usable = false;
};
#endif

} // namespace

TEST(HostileInputs, TiffDirectoryChainIsWalkedOnlyToTheCap)
{
    // 4 MiB of 6-byte directories, each naming the next: about 700,000 of them.
    const std::vector<uint8_t> chain = ReadFileBytes(Crafted("tiff-directory-chain.tif"));
    ASSERT_EQ(chain.size(), (4u << 20) - 2);
    // The directories the cap lets through, and a window's worth of slack.
    const uint64_t mostFetched = CTiffParser::kMostDirectories * 6 + 2 * (64 << 10);

    uint64_t fetched = 0;
    {
        WindowedReader windowed(chain, fetched);
        EXPECT_EQ(DetectFileType(windowed.reader), DetectedType::Tiff);
    }
    EXPECT_LE(fetched, mostFetched) << "content detection";

    fetched = 0;
    {
        WindowedReader windowed(chain, fetched);
        const FileType* tiff = theFileTypes.TypeOf(DetectedType::Tiff);
        ASSERT_NE(tiff, nullptr);
        EXPECT_LE(DetectFileSize(*tiff, windowed.reader), chain.size());
    }
    EXPECT_LE(fetched, mostFetched) << "size from content";

    fetched = 0;
    {
        WindowedReader windowed(chain, fetched);
        CTiffParser parser;
        parser.Parse(windowed.reader);
        uint32_t offset = 0, length = 0, orientation = 0;
        parser.GetPreview(offset, length, orientation);
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(orientation, 1u);
    }
    EXPECT_LE(fetched, mostFetched) << "raw preview";
}

TEST(HostileInputs, DocumentPiecesThatRepeatTheStreamGiveAtMostTheStream)
{
    // 91,648 bytes: a 64 KiB WordDocument stream and 2,000 pieces, each naming all of it. Taken
    // piece by piece that is 131 million characters.
    const std::vector<uint8_t> doc = ReadFileBytes(Crafted("doc-pieces-name-the-stream.doc"));
    ASSERT_EQ(doc.size(), 91648u);
    CDocumentText text;
    ASSERT_EQ(text.Open(doc.data(), doc.size()), 0);
    EXPECT_EQ(text.Pieces.size(), 2000u);
    std::string rtf;
    text.GetRtf(rtf);
    // The stream is mostly zeros, one blank each: the first piece whole, then nothing more.
    const size_t stream = 64 << 10;
    EXPECT_GE(rtf.size(), stream);
    EXPECT_LE(rtf.size(), 2 * stream);
}

TEST(HostileInputs, PhotoshopRawSizeThatWrapsIsLargerThanTheData)
{
    // 32768 channels x 131074 rows x 4294901761 columns is 2^64 + 65536: wrapped, a size of
    // 52 + 65536 bytes inside the 70,000 there are. Unwrapped it is past the data, so the size
    // stops at the image data's start, as for any raw image larger than the view.
    std::vector<uint8_t> psd = ReadFileBytes(Crafted("psd-size-wraps.psd"));
    ASSERT_EQ(psd.size(), 70000u);
    const FileType* type = theFileTypes.TypeOf(DetectedType::Psd);
    ASSERT_NE(type, nullptr);
    CDataReader reader;
    reader.OpenMemory(psd.data(), psd.size());
    EXPECT_EQ(DetectFileType(reader), DetectedType::Psd);
    reader.OpenMemory(psd.data(), psd.size());
    EXPECT_EQ(DetectFileSize(*type, reader), 52u);
}

TEST(HostileInputs, CompoundFilesHoldNoMoreThanTheirDataDescribes)
{
    // Detection probes every compound file it meets, so each of these once cost megabytes per probe:
    // a root entry stating a mini stream of 8 MiB (zeroed whole), and a DIFAT naming its one FAT
    // sector 1,024 times (a FAT of a million entries from 16 KiB).
    struct Case
    {
        const char* name;
        size_t size;
        int entries;
    };
    for (const Case& c :
         {Case{"cfb-root-claims-8mib.doc", 2560, 4}, Case{"cfb-difat-repeats-a-sector.doc", 16384, 32}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> cfb = ReadFileBytes(Crafted(c.name));
        ASSERT_EQ(cfb.size(), c.size);
#ifdef ONDREVO_ALLOCATION_HOOKS
        CLargestAllocation largest;
#endif
        CDataReader reader;
        reader.OpenMemory(cfb.data(), cfb.size());
        CCompoundFile file;
        file.Attach(reader);
        ASSERT_EQ(file.Parse(), 0);
        EXPECT_EQ(file.GetEntryCount(), c.entries);
        EXPECT_TRUE(file.GetEntry(0)->NameBeginsWith(u"Root Entry"));
        // The reader's own window is the largest thing a parse of a few KB needs.
#ifdef ONDREVO_ALLOCATION_HOOKS
        if (largest.Usable()) {
            EXPECT_LT(largest.Bytes(), 1u << 20);
        }
#endif
    }
}

TEST(HostileInputs, CompoundStreamInAMiniStreamStatedPastItsChainReadsWhole)
{
    // The root's stated size lies past its one sector: a stream inside the sector reads whole.
    std::vector<uint8_t> cfb = ReadFileBytes(Crafted("cfb-root-claims-8mib.doc"));
    CDataReader reader;
    reader.OpenMemory(cfb.data(), cfb.size());
    CCompoundFile file;
    file.Attach(reader);
    ASSERT_EQ(file.Parse(), 0);
    const CompoundDirEntry* entry = file.GetEntry(1);
    ASSERT_TRUE(entry && entry->NameBeginsWith(u"a"));
    std::vector<uint8_t> small(100);
    EXPECT_EQ(file.ReadStream(*entry, small.data(), 100), 0);
    for (size_t i = 0; i < small.size(); ++i)
        ASSERT_EQ(small[i], i);
}

TEST(HostileInputs, WorkbookSharedStringIsHeldOnceByAllTheCellsThatNameIt)
{
    // A 126 KB workbook whose one 65,535-character string is named by 4,096 cells once took 1.1 GiB,
    // and a 4.6 KB package whose string of 1 Mi characters is named by 400 cells over 3.4 GiB: each
    // cell had its own copy.
    struct Case
    {
        const char* name;
        size_t characters;
        size_t cells;
    };
    for (const Case& c : {Case{"sst-string-named-by-cells.xls", 65535, 4096},
                          Case{"shared-string-named-by-cells.xlsx", size_t{1} << 20, 400}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> data = ReadFileBytes(Crafted(c.name));
        ASSERT_FALSE(data.empty());
#ifdef ONDREVO_ALLOCATION_HOOKS
        CLargestAllocation allocations;
#endif
        CSpreadsheet book;
        ASSERT_EQ(book.Load(data.data(), data.size()), 0);
        ASSERT_EQ(book.SharedStrings.size(), 1u);
        ASSERT_EQ(book.Worksheets.size(), 1u);
        const Worksheet& sheet = *book.Worksheets[0];
        std::vector<SheetCell> cells;
        for (size_t i = 0; i < sheet.CellRecords.size(); ++i) {
            SheetCellOutput out;
            const RecordRef* next = i + 1 < sheet.CellRecords.size() ? &sheet.CellRecords[i + 1] : nullptr;
            EXPECT_EQ(book.GetRowCells(sheet, &sheet.CellRecords[i], next, &out), 0);
            cells.insert(cells.end(), out.Cells.begin(), out.Cells.end());
        }
        ASSERT_EQ(cells.size(), c.cells);
        const std::wstring& text = *book.SharedStrings[0];
        // The string keeps what a cell shows of it.
        ASSERT_EQ(text.size(), std::min(c.characters, CSpreadsheet::kMaxCellText));
        EXPECT_EQ(text.substr(0, 3), c.characters == 65535 ? L"abc" : L"xxx");
        for (const SheetCell& cell : cells)
            ASSERT_EQ(cell.Text.get(), book.SharedStrings[0].get()) << cell.Row << "," << cell.Column;
#ifdef ONDREVO_ALLOCATION_HOOKS
        // The string, its XML or records, and the cells' references: a few times the string at most.
        if (allocations.Usable()) {
            EXPECT_LT(allocations.TotalBytes(), size_t{64} << 20);
        }
#endif
    }
}
