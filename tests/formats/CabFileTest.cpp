/*
 * Tests CCabFile::Open, which lists a cabinet's file table and returns 0, -1 for a refused header,
 * or -2 when the header or table runs past the data. List runs Open over bytes held in memory.
 * CabinetHead and AppendFile craft minimal cabinets, and the crafted cases cover refused headers,
 * tables longer than the data, truncated records and overlong names. Fixtures from the source tree
 * and from external test data check real cabinets, damaged ones included.
 */
#include "formats/archives/CabFile.h"

#include "filesystems/DataReader.h"
#include "formats/text/DosDateTime.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file. A file that cannot be opened yields an empty vector, which Open then
// refuses.
Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// FILETIME of a moment given in seconds since 1970 (UTC).
uint64_t FileTimeOf(int64_t unixSeconds)
{
    // 11644473600 is the number of seconds from 1601 to 1970, and FILETIME counts 100 ns ticks, so
    // 0 gives 116444736000000000.
    return static_cast<uint64_t>(unixSeconds + 11644473600) * 10000000;
}

// Keeps the CCabFile beside the result so its entries can be checked after List returns.
struct Listing
{
    int Result = 0;
    CCabFile Cab;
};

void List(const Bytes& data, Listing& out)
{
    CDataReader reader;
    reader.OpenMemory(data.data(), data.size());
    reader.SetLittleEndian(false); // Open must set the order itself
    out.Result = out.Cab.Open(reader);
}

// Little-endian: 0x0103 is stored as 03 01.
void PutU16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(Bytes& b, size_t at, uint32_t v)
{
    PutU16(b, at, static_cast<uint16_t>(v));
    PutU16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// A cabinet head of 36 bytes and one folder entry; file entries start at 44.
Bytes CabinetHead(uint16_t files)
{
    // The total-size field at 8 and the flags at 30 stay zero, so there are no reserve areas or
    // chained-cabinet names. The folder entry at 36..43 stays all zero.
    Bytes b(44, 0);
    b[0] = 'M', b[1] = 'S', b[2] = 'C', b[3] = 'F';
    PutU32(b, 16, 44);
    PutU16(b, 24, 0x0103);
    PutU16(b, 26, 1);
    PutU16(b, 28, files);
    return b;
}

// Appends a 16-byte file entry whose folder offset and index are zero, followed by the
// NUL-terminated name. The DOS date holds the year from 1980 in bits 9 and up, then the month and
// day. The time holds seconds in halves, so 26 means 52 s.
void AppendFile(Bytes& b, uint32_t size, const std::string& name)
{
    const size_t at = b.size();
    b.resize(at + 16, 0);
    PutU32(b, at, size);
    PutU16(b, at + 10, (17 << 9) | (3 << 5) | 12);   // 1997-03-12
    PutU16(b, at + 12, (11 << 11) | (13 << 5) | 26); // 11:13:52
    PutU16(b, at + 14, 0x20);
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
}

} // namespace

TEST(CabFile, ListsACabinetMadeByGcab)
{
    // tests/fixtures/formats/make-cabinets.sh wrote it.
    Listing l;
    List(ReadFile(ondrevo::test::SourceDir() / "tests/fixtures/formats/two-files.cab"), l);
    ASSERT_EQ(l.Result, 0);
    ASSERT_EQ(l.Cab.GetEntryCount(), 2);
    EXPECT_EQ(l.Cab.GetEntry(0)->Name, L"first.txt");
    EXPECT_EQ(l.Cab.GetEntry(0)->UncompressedSize, 11u);
    EXPECT_EQ(l.Cab.GetEntry(0)->Modified, FileTimeOf(1623745810)); // 2021-06-15 08:30:10
    EXPECT_EQ(l.Cab.GetEntry(0)->Attributes, 0x20);
    EXPECT_EQ(l.Cab.GetEntry(1)->Name, L"second.bin");
    EXPECT_EQ(l.Cab.GetEntry(1)->UncompressedSize, 300u);
    EXPECT_EQ(l.Cab.GetEntry(1)->Modified, FileTimeOf(946684798)); // 1999-12-31 23:59:58
    // Indices outside 0..count-1 give null rather than an entry.
    EXPECT_EQ(l.Cab.GetEntry(-1), nullptr);
    EXPECT_EQ(l.Cab.GetEntry(2), nullptr);
}

TEST(CabFile, RefusesOtherHeaders)
{
    struct Case
    {
        const char* what;
        size_t offset;
        uint16_t value;
    };
    const Case cases[] = {
        {"version 1.4", 24, 0x0104}, {"no files", 28, 0}, {"no folders", 26, 0}, {"signature", 0, 0x736D}};
    for (const Case& c : cases) {
        Bytes b = CabinetHead(1);
        AppendFile(b, 5, "a.txt");
        PutU16(b, c.offset, c.value);
        Listing l;
        List(b, l);
        EXPECT_EQ(l.Result, -1) << c.what;
        EXPECT_EQ(l.Cab.GetEntryCount(), 0) << c.what;
    }
}

TEST(CabFile, RefusesAFileTableLongerThanTheData)
{
    Bytes b = CabinetHead(2);
    AppendFile(b, 5, "a.txt");
    Listing l;
    List(b, l); // 2 x 16 + 44 = 76 bytes needed, 66 there
    EXPECT_EQ(l.Result, -2);
    EXPECT_EQ(l.Cab.GetEntryCount(), 0);

    // An offset near 2^32 must not wrap the sum into the data.
    b = CabinetHead(1);
    AppendFile(b, 5, "a.txt");
    // 0xFFFFFFF8 + 16 is 0x100000008. Cut to 32 bits that would be 8, well inside the 66 bytes.
    PutU32(b, 16, 0xFFFFFFF8);
    List(b, l);
    EXPECT_EQ(l.Result, -2);
}

TEST(CabFile, ListsWhatATruncatedTableHolds)
{
    Bytes b = CabinetHead(3);
    AppendFile(b, 1, "one");
    AppendFile(b, 2, "two");
    AppendFile(b, 3, "three");
    // The last entry is 16 header bytes and "three" with its NUL (6 bytes). The full cabinet is
    // 106 bytes, so the third record starts at 84.
    const size_t thirdRecord = b.size() - 6 - 16;
    struct Case
    {
        size_t length;
        int entries;
        const wchar_t* lastName;
    };
    const Case cases[] = {
        {thirdRecord + 16 + 3, 3, L"thr"}, // the last name starts inside: kept, cut at the end
        {thirdRecord + 16, 2, L"two"},     // the record ends at the data's end: no name, not listed
        {thirdRecord + 10, 2, L"two"},     // a record partly outside is not listed
    };
    for (const Case& c : cases) {
        // Each case keeps only the first c.length bytes, cutting into the third record.
        Bytes cut(b.begin(), b.begin() + static_cast<long>(c.length));
        Listing l;
        List(cut, l);
        ASSERT_EQ(l.Result, 0) << c.length;
        ASSERT_EQ(l.Cab.GetEntryCount(), c.entries) << c.length;
        EXPECT_EQ(l.Cab.GetEntry(c.entries - 1)->Name, c.lastName) << c.length;
    }
}

TEST(CabFile, CutsALongNameAndReadsOnAfterIt)
{
    Bytes b = CabinetHead(2);
    AppendFile(b, 1, std::string(40000, 'n'));
    // With the NUL gone, the name runs on for 40000 bytes with no end.
    b.pop_back(); // no terminator
    // The next entry is read from the byte after the cut, that is 32767 + 1 bytes into the name.
    const size_t next = 44 + 16 + CCabFile::kMaxNameBytes + 1;
    Bytes entry;
    AppendFile(entry, 77, "next.c");
    // The 23-byte second entry overwrites bytes in the middle of the long name, where reading
    // resumes after the cut.
    std::copy(entry.begin(), entry.end(), b.begin() + static_cast<long>(next));
    Listing l;
    List(b, l);
    ASSERT_EQ(l.Result, 0);
    ASSERT_EQ(l.Cab.GetEntryCount(), 2);
    // The entry keeps what a cabinet's name can hold.
    EXPECT_EQ(l.Cab.GetEntry(0)->Name, std::wstring(CCabFile::kMostKeptNameBytes, L'n'));
    EXPECT_EQ(l.Cab.GetEntry(1)->Name, L"next.c");
    EXPECT_EQ(l.Cab.GetEntry(1)->UncompressedSize, 77u);
}

TEST(CabFile, NamesAreWindows1252AndBadDatesAreUnknown)
{
    Bytes b = CabinetHead(1);
    AppendFile(b, 1, "\x80-\xE9.txt");
    // Day 30 in month 2 is not a real date, so the entry's Modified must be 0.
    PutU16(b, 44 + 10, (17 << 9) | (2 << 5) | 30); // 30 February
    Listing l;
    List(b, l);
    ASSERT_EQ(l.Result, 0);
    EXPECT_EQ(l.Cab.GetEntry(0)->Name, L"\u20AC-\u00E9.txt");
    EXPECT_EQ(l.Cab.GetEntry(0)->Modified, 0u);

    // 44 + 1980 is 2024, a leap year, so 29 February is accepted. A time of 24 << 11 has hour 24
    // and is rejected.
    EXPECT_EQ(DosDateTimeToFileTime((44 << 9) | (2 << 5) | 29, 0), FileTimeOf(1709164800)); // 2024-02-29
    EXPECT_EQ(DosDateTimeToFileTime((17 << 9) | (3 << 5) | 12, 24 << 11), 0u);              // hour 24
}

TEST(CabFile, ListsRealCabinets)
{
    // These cases read cabinets from the external test data directory rather than the source tree.
    ONDREVO_REQUIRE_TESTDATA();
    const auto dir = ondrevo::test::TestDataDir() / "formats/cab";
    Listing l;
    List(ReadFile(dir / "normal_2files_1folder.cab"), l);
    ASSERT_EQ(l.Result, 0);
    ASSERT_EQ(l.Cab.GetEntryCount(), 2);
    EXPECT_EQ(l.Cab.GetEntry(0)->Name, L"hello.c");
    EXPECT_EQ(l.Cab.GetEntry(0)->UncompressedSize, 77u);
    EXPECT_EQ(l.Cab.GetEntry(0)->Modified, FileTimeOf(858165232)); // 1997-03-12 11:13:52
    EXPECT_EQ(l.Cab.GetEntry(0)->Attributes, 0x20);
    EXPECT_EQ(l.Cab.GetEntry(1)->Name, L"welcome.c");
    EXPECT_EQ(l.Cab.GetEntry(1)->UncompressedSize, 74u);
    EXPECT_EQ(l.Cab.GetEntry(1)->Modified, FileTimeOf(858165314)); // 1997-03-12 11:15:14
    EXPECT_EQ(l.Cab.GetEntry(1)->Attributes, 0x20);

    // Listed as cabextract -l lists them (it shows the stored backslashes as slashes).
    std::wstring longName;
    for (int i = 0; i < 50; ++i)
        longName += L"Hello";
    // 50 × "Hello" plus "!.txt" is 255 characters, the name the fixture holds.
    longName += L"!.txt";
    struct Case
    {
        const char* file;
        std::vector<std::pair<std::wstring, uint32_t>> files;
    };
    const Case cases[] = {
        {"normal_2files_2folders.cab",
         {{L"mszip1.txt", 31}, {L"mszip2.txt", 36}, {L"lzx1.txt", 23}, {L"lzx2.txt", 28}}},
        {"reserve_HFD.cab", {{L"test1.txt", 5}, {L"test2.txt", 5}}},
        {"cabextract/case-ascii.cab",
         {{L"ascii\\upper\\ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0},
          {L"ascii\\lower\\abcdefghijklmnopqrstuvwxyz", 0}}},
        {"normal_255c_filename.cab", {{longName, 7}}},
    };
    for (const Case& c : cases) {
        Listing listing;
        List(ReadFile(dir / c.file), listing);
        ASSERT_EQ(listing.Result, 0) << c.file;
        ASSERT_EQ(listing.Cab.GetEntryCount(), static_cast<int>(c.files.size())) << c.file;
        for (size_t i = 0; i < c.files.size(); ++i) {
            // Reads the entries member directly in stored order, checking name and size per file.
            EXPECT_EQ(listing.Cab.entries[i].Name, c.files[i].first) << c.file;
            EXPECT_EQ(listing.Cab.entries[i].UncompressedSize, c.files[i].second) << c.file;
        }
    }
}

TEST(CabFile, DamagedRealCabinetsEndInACodeOrAShortList)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto dir = ondrevo::test::TestDataDir() / "formats/cab";
    // The listing reads only the header and the file table: a cabinet whose table is whole but
    // whose folders or data are damaged or missing is still listed.
    struct Case
    {
        const char* file;
        int result;
        int entries;
    };
    // Only the header and file table matter here. A file entry cut in its name still lists, while
    // one cut in its fixed fields fails with -2.
    const Case cases[] = {
        {"bad_signature.cab", -1, 0},          {"bad_nofiles.cab", -1, 0},
        {"bad_nofolders.cab", -1, 0},          {"bad_folderindex.cab", 0, 2},
        {"partial_shortheader.cab", -2, 0},    {"partial_nofolder.cab", -2, 0},
        {"partial_shortfolder.cab", -2, 0},    {"partial_nofiles.cab", -2, 0},
        {"partial_shortextheader.cab", -2, 0}, {"partial_shortfile1.cab", -2, 0},
        {"partial_shortfile2.cab", 0, 1},      {"partial_nodata.cab", 0, 2},
        {"partial_str_nopname.cab", -2, 0},    {"partial_str_shortpname.cab", -2, 0},
        {"partial_str_nopinfo.cab", -2, 0},    {"partial_str_shortpinfo.cab", -2, 0},
        {"partial_str_nonname.cab", -2, 0},    {"partial_str_shortnname.cab", -2, 0},
        {"partial_str_noninfo.cab", -2, 0},    {"partial_str_shortninfo.cab", -2, 0},
        {"partial_str_nofname.cab", -2, 0},    {"partial_str_shortfname.cab", 0, 1},
    };
    for (const Case& c : cases) {
        Listing listing;
        List(ReadFile(dir / c.file), listing);
        EXPECT_EQ(listing.Result, c.result) << c.file;
        EXPECT_EQ(listing.Cab.GetEntryCount(), c.entries) << c.file;
    }
    // Cabinets made to break extractors: each ends with a code or a list, never a fault.
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
        if (item.path().extension() != ".cab")
            continue;
        Listing listing;
        List(ReadFile(item.path()), listing);
        EXPECT_TRUE(listing.Result == 0 || listing.Result == -1 || listing.Result == -2) << item.path();
    }
}
