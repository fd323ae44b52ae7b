#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/RecycleBinIndex.h"
#include "filesystems/DataReader.h"
#include "platform/TextEncoding.h"
#include "support/Files.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {

// One row of a sample's listing, kept as text so it is compared with parsed values converted
// through std::to_string, FileTimeText or WideToUtf8.
struct ListingLine
{
    std::string Index;
    std::string Time;
    std::string Gone;
    std::string Size;
    std::string Path;
};

// The entries of a listing written beside each sample: one tab-separated line per entry.
std::vector<ListingLine> ReadListing(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<ListingLine> lines;
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!inTable) {
            // Every line up to and including the one starting with "Index\t" is skipped; that
            // header turns on table mode, and every later line, a blank one included, becomes an
            // entry.
            inTable = line.rfind("Index\t", 0) == 0;
            continue;
        }
        std::istringstream fields(line);
        ListingLine entry;
        std::getline(fields, entry.Index, '\t');
        std::getline(fields, entry.Time, '\t');
        std::getline(fields, entry.Gone, '\t');
        std::getline(fields, entry.Size, '\t');
        // The path takes the rest of the line, so a tab inside it stays part of the path; fields
        // missing from a short line are left empty.
        std::getline(fields, entry.Path);
        lines.push_back(entry);
    }
    return lines;
}

std::string FileTimeText(uint64_t fileTime)
{
    // A FILETIME counts 100-nanosecond ticks from 1601; dividing by 10,000,000 gives seconds, and
    // subtracting 11,644,473,600 moves the origin to 1970. Example: 116444736000000000 gives 0,
    // printed as 1970-01-01 00:00:00.
    const std::time_t seconds = static_cast<std::time_t>(fileTime / 10000000ull - 11644473600ull);
    std::tm parts{};
    // gmtime_r renders UTC, so the text matches only listings whose times are written in UTC.
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

fs::path RecycleBinSamples()
{
    return ondrevo::test::TestDataDir() / "recycle-bin";
}

// Returns Info2File::Parse's code. In these tests, 0 is success; -1 covers the empty, 20-byte and
// header-only inputs; -2 an unaccepted version; -3 a record size outside 280 to 0xFFFF; and -4
// unreadable bytes that cost every record.
int ParseInfo2(const std::vector<uint8_t>& bytes, Info2File& file)
{
    CDataReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    return file.Parse(reader);
}

bool ParseIFile(const std::vector<uint8_t>& bytes, IFileRecord& record)
{
    CDataReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    // The buffer length is also passed as the file size; it is what tells the 543- and 544-byte
    // forms from other sizes.
    return record.Parse(reader, bytes.size());
}

// Writes little-endian into existing bytes without growing the vector, so the caller sizes it
// first. Example: 0x01020304 at offset 0 gives bytes 04 03 02 01.
void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutUtf16(std::vector<uint8_t>& bytes, size_t offset, const std::wstring& text)
{
    // Copies over existing bytes, so the buffer must already reach the offset plus the encoded
    // length.
    const std::vector<uint8_t> units = ondrevo::WideToUtf16LE(text);
    std::copy(units.begin(), units.end(), bytes.begin() + offset);
}

// An INFO2 file as Windows writes it: 16-byte header, then records whose last field runs 4 bytes
// into the next (the file ends 4 bytes after the last record).
struct Info2Entry
{
    std::string Ansi; // empty first byte marks a removed entry
    std::wstring Unicode;
    // MakeInfo2 writes Index, Drive, Time and Size at record offsets 264, 268, 272 and 280.
    uint32_t Index;
    uint32_t Drive;
    uint64_t Time;
    uint32_t Size;
};

std::vector<uint8_t> MakeInfo2(uint32_t version, uint32_t recordSize, const std::vector<Info2Entry>& entries)
{
    // Header, whole records and the 4 trailing bytes, all zero. Example: two 800-byte records give
    // 16 + 1600 + 4 = 1620 bytes.
    std::vector<uint8_t> bytes(16 + entries.size() * recordSize + 4, 0);
    Put32(bytes, 0, version);
    // Header bytes 4 to 11 stay zero; only the version at 0 and the record size at 12 are set.
    Put32(bytes, 12, recordSize);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Offsets count from 16, so each field sits 4 bytes later than within a record counted
        // from 20. That puts the ANSI path at 20 + i * recordSize, the index 260 bytes further and
        // the Unicode path 280 further. Example: entry 1 of 800-byte records has its index at
        // 1080.
        const size_t record = 16 + i * recordSize;
        std::copy(entries[i].Ansi.begin(), entries[i].Ansi.end(), bytes.begin() + record + 4);
        Put32(bytes, record + 264, entries[i].Index);
        Put32(bytes, record + 268, entries[i].Drive);
        Put64(bytes, record + 272, entries[i].Time);
        Put32(bytes, record + 280, entries[i].Size);
        // Only 800-byte records carry a Unicode path. With 280-byte records the size field is the
        // last one, and it ends exactly where the next record's ANSI path begins.
        if (recordSize == 800)
            PutUtf16(bytes, record + 284, entries[i].Unicode);
    }
    return bytes;
}

// A deletion time written into synthetic files and expected back unchanged.
constexpr uint64_t kSomeTime = 0x01D0D2C4A0B1C000ull;

// Each real INFO/INFO2 file either lists what its listing shows or is refused with the code given.
TEST(RecycleBinIndexTest, RealInfo2FilesMatchTheirListings)
{
    ONDREVO_REQUIRE_TESTDATA();
    struct Case
    {
        const char* Sample;
        int Expected;
        bool ListingShowsShortAnsiPath; // the listing prints the 8.3 ANSI path, not the Unicode one
    };
    // Expected is the parse code; a listing is read only for samples that parse with 0.
    const Case cases[] = {
        {"INFO-95-ja-1", -2, false}, // Windows 95 writes version 0
        {"INFO-NT-en-1", -2, false}, // NT 4 writes version 2
        {"INFO2-empty", -1, false},  // header only
        {"INFO2-sample1", 0, false}, // XP, Unicode
        {"INFO2-sample2", 0, false}, // 98, ANSI with removed entries
        {"INFO2-ME-en-1", 0, false}, // ME: version 5 with 280-byte records
        {"INFO2-me-en-uncpath", 0, false}, {"INFO2-2k-cht-1", 0, false},
        {"INFO2-03-tw-uncpath", 0, false}, {"INFO2-2k-tw-uncpath", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sample);
        Info2File file;
        ASSERT_EQ(ParseInfo2(ondrevo::test::FileData(RecycleBinSamples() / c.Sample), file), c.Expected);
        if (c.Expected != 0)
            continue;
        const std::vector<ListingLine> listing =
            ReadListing(RecycleBinSamples() / (std::string(c.Sample) + ".txt"));
        // Records are matched to listing rows by position, so the parser must keep file order and
        // keep removed entries.
        ASSERT_EQ(file.Records.size(), listing.size());
        for (size_t i = 0; i < listing.size(); ++i) {
            const Info2Record& record = file.Records[i];
            EXPECT_EQ(std::to_string(record.Index), listing[i].Index);
            EXPECT_EQ(FileTimeText(record.DeletionTime), listing[i].Time);
            // Removed is compared as the listing's TRUE/FALSE text.
            EXPECT_EQ(record.Removed ? "TRUE" : "FALSE", listing[i].Gone);
            EXPECT_EQ(std::to_string(record.Size), listing[i].Size);
            const std::string path = ondrevo::WideToUtf8(record.Path);
            if (c.ListingShowsShortAnsiPath) {
                // Only the first 17 bytes are compared, where the listing's short ANSI path and
                // the parsed path agree.
                EXPECT_EQ(path.substr(0, 17), listing[i].Path.substr(0, 17));
            } else {
                EXPECT_EQ(path, listing[i].Path);
            }
        }
    }
}

TEST(RecycleBinIndexTest, TruncatedInfo2KeepsOnlyWholeRecords)
{
    ONDREVO_REQUIRE_TESTDATA();
    const std::vector<uint8_t> whole = ondrevo::test::FileData(RecycleBinSamples() / "INFO2-2k-cht-1");
    Info2File file;
    // The truncated sample keeps 4 records, each with the path of the same record in the whole
    // file.
    ASSERT_EQ(ParseInfo2(ondrevo::test::FileData(RecycleBinSamples() / "INFO2-trunc"), file), 0);
    Info2File reference;
    ASSERT_EQ(ParseInfo2(whole, reference), 0);
    ASSERT_EQ(file.Records.size(), 4u);
    for (size_t i = 0; i < file.Records.size(); ++i)
        EXPECT_EQ(file.Records[i].Path, reference.Records[i].Path);

    // Every cut of a real file parses without reading past it.
    for (size_t length = 0; length < whole.size(); length += 97) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        Info2File partial;
        const int result = ParseInfo2(cut, partial);
        // Cuts at 0, 97, 194 and so on must each parse with 0 or -1, never another refusal.
        EXPECT_TRUE(result == 0 || result == -1) << length;
        // No record may be kept unless the cut holds all of it. With 800-byte records after 20
        // bytes, a cut of 873 allows 1 record (820 ≤ 873) and a cut of 800 allows none; max holds
        // the bound at 20 for cuts shorter than that.
        EXPECT_LE(partial.Records.size() * 800 + 20, std::max<size_t>(length, 20));
    }
}

// The $I files of each real bin folder give the entries of the folder's listing; damaged ones are
// refused.
TEST(RecycleBinIndexTest, RealIFilesMatchTheirListings)
{
    ONDREVO_REQUIRE_TESTDATA();
    for (const char* folder : {"dir-sample1", "dir-win10-01", "dir-2019-uncpath", "dir-bad-uni"}) {
        SCOPED_TRACE(folder);
        const std::vector<ListingLine> listing =
            ReadListing(RecycleBinSamples() / (std::string(folder) + ".txt"));
        ASSERT_FALSE(listing.empty());
        for (const ListingLine& line : listing) {
            SCOPED_TRACE(line.Index);
            IFileRecord record;
            ASSERT_TRUE(
                ParseIFile(ondrevo::test::FileData(RecycleBinSamples() / folder / line.Index), record));
            EXPECT_EQ(FileTimeText(record.DeletionTime), line.Time);
            if (line.Size != "???") {
                EXPECT_EQ(std::to_string(record.Size), line.Size);
            }
            // The listing writes unpaired surrogates in its own notation; they become U+FFFD here.
            if (line.Path.find("<\\u") == std::string::npos) {
                EXPECT_EQ(ondrevo::WideToUtf8(record.Path), line.Path);
            }
        }
    }

    struct Damaged
    {
        const char* File;
        bool Readable;
    };
    const Damaged damaged[] = {
        {"dir-badfiles/$IF47Q09", false},      // length given, path missing
        {"dir-badfiles/$IX1JBL3.djvu", false}, // path cut short
        {"dir-badfiles/$I4OZLXW.bmp", true},   {"dir-mixed/$IDNLPD4.exe", true},
        {"dir-mixed/$IEQWWMF.exe", true},
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.File);
        IFileRecord record;
        EXPECT_EQ(ParseIFile(ondrevo::test::FileData(RecycleBinSamples() / d.File), record), d.Readable);
    }
}

TEST(RecycleBinIndexTest, Info2RecordsOfBothWidths)
{
    // The second ANSI string is given an explicit length so that its leading NUL, the removed
    // mark, is kept.
    const std::vector<uint8_t> unicode =
        MakeInfo2(5, 800,
                  {{"C:\\DOCUME~1\\A.TXT", L"C:\\Documents\\ä.txt", 12, 2, kSomeTime, 4096},
                   {std::string("\0:\\x\\B.TXT", 11), L"D:\\x\\b.txt", 13, 3, kSomeTime + 1, 7}});
    Info2File file;
    ASSERT_EQ(ParseInfo2(unicode, file), 0);
    // Version 5 with 800-byte records is reported as Unicode.
    EXPECT_EQ(file.Unicode, 1);
    ASSERT_EQ(file.Records.size(), 2u);
    EXPECT_EQ(file.Records[0].Path, L"C:\\Documents\\ä.txt");
    EXPECT_EQ(file.Records[0].AnsiPath, L"C:\\DOCUME~1\\A.TXT");
    EXPECT_EQ(file.Records[0].Index, 12u);
    EXPECT_EQ(file.Records[0].DriveNumber, 2u);
    EXPECT_EQ(file.Records[0].DeletionTime, kSomeTime);
    EXPECT_EQ(file.Records[0].Size, 4096u);
    EXPECT_EQ(file.Records[0].Removed, 0);
    // A removed entry keeps its name: the first character comes from the Unicode path.
    EXPECT_EQ(file.Records[1].Removed, 1);
    EXPECT_EQ(file.Records[1].AnsiPath, L"D:\\x\\B.TXT");

    // Without a Unicode path the drive number gives the first character back (26: network path).
    const std::vector<uint8_t> ansi =
        MakeInfo2(4, 280,
                  {{std::string("\0:\\R\xE9sum\xE9.txt", 13), L"", 1, 2, kSomeTime, 1},
                   {std::string("\0\\srv\\s\\f", 9), L"", 2, 26, kSomeTime, 1}});
    // Parsing again into the same Info2File yields 2 records, not 4, so Parse replaces any earlier
    // records.
    ASSERT_EQ(ParseInfo2(ansi, file), 0);
    EXPECT_EQ(file.Unicode, 0);
    ASSERT_EQ(file.Records.size(), 2u);
    // Drive 2 restores the first character as 'C', and the ANSI byte 0xE9 comes back as é.
    EXPECT_EQ(file.Records[0].Path, L"C:\\Résumé.txt");
    EXPECT_EQ(file.Records[1].Path, L"\\\\srv\\s\\f");
}

TEST(RecycleBinIndexTest, Info2HeadersThatAreRefused)
{
    // A zero-filled file of the given size, with only the version and record size set.
    auto header = [](uint32_t version, uint32_t recordSize, size_t size) {
        std::vector<uint8_t> bytes(size, 0);
        Put32(bytes, 0, version);
        Put32(bytes, 12, recordSize);
        return bytes;
    };
    struct Case
    {
        const char* What;
        std::vector<uint8_t> Bytes;
        int Expected;
    };
    // The refused versions and record sizes all use 824 bytes, enough for a header and one
    // 800-byte record. 819 bytes is 1 short of the 820 that a header and one record need, so it
    // parses with no records.
    const Case cases[] = {
        {"20 bytes", header(5, 800, 20), -1},
        {"empty", {}, -1},
        {"version 3", header(3, 800, 824), -2},
        {"version 6", header(6, 800, 824), -2},
        {"record below 280", header(5, 279, 824), -3},
        {"record zero", header(5, 0, 824), -3},
        {"record above 0xFFFF", header(5, 0x10000, 824), -3},
        {"no whole record", header(5, 800, 819), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Info2File file;
        EXPECT_EQ(ParseInfo2(c.Bytes, file), c.Expected);
        // No refusal leaves records behind.
        EXPECT_TRUE(file.Records.empty());
    }
}

TEST(RecycleBinIndexTest, IFileLayouts)
{
    // Vista's 544 bytes: size at 8, time at 16, path at 24.
    std::vector<uint8_t> fixed(544, 0);
    Put64(fixed, 0, 1);
    Put64(fixed, 8, 10737418240ull);
    Put64(fixed, 16, kSomeTime);
    PutUtf16(fixed, 24, L"C:\\Users\\a\\big.vmdk");
    // The 543-byte form: the size field one byte short, the time at 15, the path at 23.
    std::vector<uint8_t> shortFixed(543, 0);
    Put64(shortFixed, 0, 1);
    Put32(shortFixed, 8, 20480);
    Put64(shortFixed, 15, kSomeTime);
    PutUtf16(shortFixed, 23, L"C:\\dd.exe");
    // Version 2: length with the terminating zero at 24, path at 28.
    std::vector<uint8_t> version2(28 + 2 * 10, 0);
    Put64(version2, 0, 2);
    Put64(version2, 8, 7);
    Put64(version2, 16, kSomeTime);
    Put32(version2, 24, 10);
    PutUtf16(version2, 28, L"C:\\a\\b.txt");
    std::vector<uint8_t> version2Of544(544, 0);
    Put64(version2Of544, 0, 2);
    Put64(version2Of544, 16, kSomeTime);
    // 258 units are 3 for "C:\", 254 x's and a terminating zero; at 2 bytes each they fill bytes
    // 28 to 543 exactly. The size is left 0.
    Put32(version2Of544, 24, 258);
    PutUtf16(version2Of544, 28, L"C:\\" + std::wstring(254, L'x'));

    struct Case
    {
        const char* What;
        // Held by reference; the buffers are locals that outlive the array.
        const std::vector<uint8_t>& Bytes;
        uint64_t Size;
        std::wstring Path;
    };
    const Case cases[] = {
        {"544", fixed, 10737418240ull, L"C:\\Users\\a\\big.vmdk"},
        {"543", shortFixed, 20480, L"C:\\dd.exe"},
        {"version 2", version2, 7, L"C:\\a\\b.txt"},
        {"version 2 of 544 bytes", version2Of544, 0, L"C:\\" + std::wstring(254, L'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        IFileRecord record;
        ASSERT_TRUE(ParseIFile(c.Bytes, record));
        EXPECT_EQ(record.Size, c.Size);
        EXPECT_EQ(record.DeletionTime, kSomeTime);
        EXPECT_EQ(record.Path, c.Path);
    }

    std::vector<uint8_t> cut(version2.begin(), version2.end() - 1);
    std::vector<uint8_t> zeroLength = version2;
    Put32(zeroLength, 24, 0);
    std::vector<uint8_t> hugeLength = version2;
    Put32(hugeLength, 24, 0xFFFFFFFF);
    // Version 1 at 300 bytes matches neither fixed size.
    std::vector<uint8_t> otherSize(300, 0);
    Put64(otherSize, 0, 1);
    // A cut path, a length of 0 and a length of 0xFFFFFFFF are each refused, like the odd size.
    for (const auto* bytes : {&cut, &zeroLength, &hugeLength, &otherSize}) {
        IFileRecord record;
        EXPECT_FALSE(ParseIFile(*bytes, record));
    }
}

// Sectors of a $I file that could not be read (zeros there) cost it only when they hold a field or
// a part of the path up to its end: the 544-byte form keeps its path when only its second sector
// was lost.
TEST(RecycleBinIndexTest, AnIFileWithBytesNotReadIsTakenOnlyWhenItsFieldsAndPathWereRead)
{
    std::vector<uint8_t> fixed(544, 0);
    Put64(fixed, 0, 1);
    Put64(fixed, 8, 4096);
    Put64(fixed, 16, kSomeTime);
    PutUtf16(fixed, 24, L"C:\\Docs\\kept.txt"); // up to byte 24 + 2 * 16 + 2 = 58
    struct Case
    {
        const char* What;
        UnreadableRun Lost;
        bool Taken;
    };
    const Case cases[] = {
        {"second sector", {512, 544, 5}, true},
        {"just past the path's end", {58, 512, 5}, true},
        {"the path's terminating zero", {56, 58, 5}, false},
        {"inside the path", {30, 32, 5}, false},
        {"the deletion time", {16, 24, 5}, false},
        {"first sector", {0, 512, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<uint8_t> bytes = fixed;
        // The lost range is zeroed here and also passed to Parse, as a reader gives back zeros for
        // sectors it could not read.
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(c.Lost.Start),
                  bytes.begin() + static_cast<std::ptrdiff_t>(c.Lost.End), 0);
        CDataReader reader;
        reader.OpenMemory(bytes.data(), bytes.size());
        IFileRecord record;
        // The run list is the third argument; the size argument still selects the 544-byte layout.
        EXPECT_EQ(record.Parse(reader, bytes.size(), {c.Lost}), c.Taken);
        if (c.Taken) {
            EXPECT_EQ(record.Path, L"C:\\Docs\\kept.txt");
        }
    }
}

// An INFO2 file of which a sector could not be read keeps every record whose number and path were
// read. Records of 800 bytes: record k's number at 20 + 800k + 260, its UTF-16 path at + 280.
TEST(RecycleBinIndexTest, AnInfo2WithBytesNotReadKeepsTheRecordsWhoseNumberAndPathWereRead)
{
    std::vector<uint8_t> bytes(20 + 3 * 800, 0);
    Put32(bytes, 0, 5);
    Put32(bytes, 12, 800);
    for (uint32_t k = 0; k < 3; ++k) {
        // Record k starts at 20 + 800k, at 20, 820 and 1620, with its number at 280, 1080 and 1880
        // and its path at 300, 1100 and 1900.
        const size_t record = 20 + 800 * k;
        Put32(bytes, record + 260, k + 1);
        PutUtf16(bytes, record + 280, L"C:\\r" + std::to_wstring(k) + L".txt");
        // A nonzero first ANSI byte, so no record is marked removed.
        bytes[record] = 'C';
    }
    struct Case
    {
        const char* What;
        UnreadableRun Lost;
        std::vector<uint32_t> Kept; // the numbers of the records kept
    };
    // Bytes 512 to 1024 hold record 0's tail and record 1's first 204 bytes, its ANSI byte at 820
    // included, but no number or path, so all three records stay. Bytes 1900 to 1910 are the first
    // five units of record 2's path.
    const Case cases[] = {
        {"second sector: the ends of records 0 and 1", {512, 1024, 5}, {1, 2, 3}},
        {"record 1's number", {1080, 1084, 5}, {1, 3}},
        {"record 2's path", {1620 + 280, 1620 + 290, 5}, {1, 2}},
        {"the header", {0, 16, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<uint8_t> lost = bytes;
        std::fill(lost.begin() + static_cast<std::ptrdiff_t>(c.Lost.Start),
                  lost.begin() + static_cast<std::ptrdiff_t>(c.Lost.End), 0);
        CDataReader reader;
        reader.OpenMemory(lost.data(), lost.size());
        Info2File file;
        // -4 comes only when every record is lost; a lost header gives it too, unlike the -1 to -3
        // of a readable but bad header.
        EXPECT_EQ(file.Parse(reader, {c.Lost}), c.Kept.empty() ? -4 : 0);
        std::vector<uint32_t> kept;
        for (const Info2Record& record : file.Records) {
            kept.push_back(record.Index);
            // Index k + 1 was written with path r<k>, so subtracting 1 checks that each kept
            // record has its own path.
            EXPECT_EQ(record.Path, L"C:\\r" + std::to_wstring(record.Index - 1) + L".txt");
        }
        EXPECT_EQ(kept, c.Kept);
    }
}

} // namespace
