// Archives of streaming writers (flag bit 3, zero sizes in the local headers, the sizes in a data
// descriptor after each member's data) come out as the same archives written with sizes: their
// listing, their type and their size from content. The archives come from
// tests/fixtures/formats/make-zip-volumes.py, written through a pipe; the real LibreOffice workbook
// from the third-party samples.
#include "FormatFixtures.h"
#include "filesystems/DataReader.h"
#include "formats/FileTypes.h"
#include "formats/archives/ZipFile.h"
#include "formats/detect/ByteSearch.h"
#include "formats/detect/DetectFileSize.h"
#include "formats/detect/DetectFileType.h"
#include "formats/detect/WalkMemo.h"
#include "foundation/ByteOrder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string_view>

using namespace ondrevo::test;

namespace {

std::filesystem::path StreamedArchive(const std::string& name)
{
    static const std::filesystem::path dir = [] {
        const auto folder = BuildScratchDir() / "streamed-zips";
        int exitCode = 0;
        const std::string output =
            RunCommand("python3 '" + (FormatFixtureDir() / "make-zip-volumes.py").string() + "' streamed '" +
                           folder.string() + "' 2>&1",
                       exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        return folder;
    }();
    return dir / name;
}

// Every member as the listing gives it, one line each.
std::string Listing(const std::vector<uint8_t>& bytes)
{
    CDataReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    CZipFile zip;
    EXPECT_EQ(zip.Open(reader), 0);
    std::ostringstream lines;
    for (int i = 0; i < zip.GetEntryCount(); ++i) {
        const ZipEntry& e = *zip.GetEntry(i);
        lines << e.Name << ' ' << e.CompressedSize << ' ' << e.UncompressedSize << ' ' << e.Crc32 << ' '
              << e.Method << ' ' << e.ModDate << ' ' << e.ModTime << '\n';
    }
    return lines.str();
}

// The same from the central directory, as python's zipfile (and unzip -l) read it.
std::string PythonListing(const std::filesystem::path& path)
{
    const std::string script = "import sys,zipfile\n"
                               "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                               "  y,mo,d,h,mi,s=i.date_time\n"
                               "  print(i.filename,i.compress_size,i.file_size,i.CRC,i.compress_type,"
                               "(y-1980)<<9|mo<<5|d,h<<11|mi<<5|s//2)\n";
    int exitCode = 0;
    const std::string output = RunCommand("python3 -c \"" + script + "\" '" + path.string() + "'", exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    return output;
}

DetectedType TypeOf(const std::vector<uint8_t>& bytes)
{
    CDataReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    return DetectFileType(reader);
}

std::vector<uint8_t> Noise(size_t count)
{
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// The size from content of an archive found at start in data that goes on after it, as a raw pass
// sizes it (its first extension's rule, a memo shared by the files of the source).
uint32_t FoundSize(const std::vector<uint8_t>& data, uint64_t start, CByteSearchMemo& memo)
{
    CDataReader reader;
    reader.OpenMemory(data.data(), data.size());
    reader.SetView(start, static_cast<uint32_t>(data.size() - start), data.size());
    const FileType* type = theFileTypes.TypeOf(DetectFileType(reader));
    EXPECT_NE(type, nullptr);
    reader.SetView(start, static_cast<uint32_t>(data.size() - start), data.size());
    return type ? DetectFileSize(*type, reader, &memo) : 0;
}

} // namespace

TEST(ZipStreamed, ListedTypedAndSizedAsTheArchiveWrittenWithSizes)
{
    struct Case
    {
        const char* name;
        DetectedType type;
        int members;
    };
    const Case cases[] = {
        {"three.zip", DetectedType::Zip, 3},
        {"book.xlsx", DetectedType::Xlsx, 5},
        {"letter.docx", DetectedType::Docx, 4},
        // Stored members, an empty one, a folder, and data holding a descriptor's signature.
        {"stored.zip", DetectedType::Zip, 4},
    };
    // Both kinds of each archive back to back in a source, with other bytes between and after them.
    std::vector<uint8_t> source = Noise(300);
    std::vector<std::pair<uint64_t, uint64_t>> placed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto streamedPath = StreamedArchive(std::string("streamed-") + c.name);
        const std::vector<uint8_t> streamed = ReadFileBytes(streamedPath);
        const std::vector<uint8_t> sized = ReadFileBytes(StreamedArchive(std::string("sized-") + c.name));
        ASSERT_FALSE(streamed.empty());
        ASSERT_EQ(ondrevo::LoadU16LE(streamed.data() + 6) & 0x0008, 0x0008) << "the archive was not streamed";

        const std::string listing = Listing(streamed);
        EXPECT_EQ(listing, Listing(sized));
        EXPECT_EQ(listing, PythonListing(streamedPath));
        EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), c.members);
        EXPECT_EQ(TypeOf(streamed), c.type);
        EXPECT_EQ(TypeOf(sized), c.type);
        for (const std::vector<uint8_t>* archive : {&streamed, &sized}) {
            placed.emplace_back(source.size(), archive->size());
            source.insert(source.end(), archive->begin(), archive->end());
            const std::vector<uint8_t> gap = Noise(1000);
            source.insert(source.end(), gap.begin(), gap.end());
        }
    }
    CByteSearchMemo memo;
    for (const auto& [start, size] : placed)
        EXPECT_EQ(FoundSize(source, start, memo), size) << start;
    // Walks from inside the archives join those the memo keeps, and come to the same ends.
    CByteSearchMemo again;
    for (auto at = placed.rbegin(); at != placed.rend(); ++at)
        EXPECT_EQ(FoundSize(source, at->first, again), at->second) << at->first;
}

TEST(ZipStreamed, TheRealLibreOfficeWorkbookIsAWorkbook)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto path = TestDataDir() / "formats" / "xls" / "date.xlsx";
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_EQ(ondrevo::LoadU16LE(bytes.data() + 6), 0x0808);
    EXPECT_EQ(TypeOf(bytes), DetectedType::Xlsx);
    EXPECT_EQ(Listing(bytes), PythonListing(path));
    CDataReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    EXPECT_EQ(CZipFile::GetArchiveSize(reader), bytes.size());
}

TEST(ZipStreamed, AMemberWhoseDescriptorLiesPastTheViewEndsTheWalks)
{
    const std::vector<uint8_t> whole = ReadFileBytes(StreamedArchive("streamed-three.zip"));
    ASSERT_FALSE(whole.empty());
    CDataReader reader;
    reader.OpenMemory(whole.data(), whole.size());
    CZipFile full;
    full.Open(reader);
    ASSERT_EQ(full.GetEntryCount(), 3);
    // Cut inside the second member's data: it is listed with the sizes its local header gives, and
    // the archive's end is not determined (the view's length).
    const std::string_view text(reinterpret_cast<const char*>(whole.data()), whole.size());
    const size_t second = text.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string_view::npos);
    std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(second + 30 + 5 + 2));
    reader.OpenMemory(part.data(), part.size());
    CZipFile zip;
    zip.Open(reader);
    ASSERT_EQ(zip.GetEntryCount(), 2);
    EXPECT_EQ(zip.GetEntry(0)->CompressedSize, full.GetEntry(0)->CompressedSize);
    EXPECT_EQ(zip.GetEntry(1)->Name, "b.txt");
    EXPECT_EQ(zip.GetEntry(1)->CompressedSize, 0u);
    EXPECT_EQ(CZipFile::GetArchiveSize(reader), part.size());
    CWalkMemo memo;
    EXPECT_EQ(CZipFile::GetArchiveSize(reader, &memo), part.size());
    // A walk with the whole view, through the same memo, still finds the end.
    reader.OpenMemory(whole.data(), whole.size());
    EXPECT_EQ(CZipFile::GetArchiveSize(reader, &memo), whole.size());
}
