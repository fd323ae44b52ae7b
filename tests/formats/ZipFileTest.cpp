/*
 * Tests for CZipFile that check its listing of local headers and its measuring of an archive's
 * length, using fixture archives and local headers built byte by byte. ListedZip keeps the bytes,
 * a reader opened over them and the result of Open. The results seen here are 0 for a listing and
 * 2 for data with no local header signature. A second Open appends entries rather than replacing
 * them. GetArchiveSize walks the records, including ZIP64 and signature records, and reports where
 * the walk ends; trailing data and runaway sizes are handled as the cases show.
 */
#include "formats/archives/ZipFile.h"

#include "FormatFixtures.h"
#include "filesystems/DataReader.h"
#include "foundation/ByteOrder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace ondrevo::test;

namespace {

std::vector<uint8_t> ZipFixture(const std::string& name)
{
    return ReadFileBytes(FormatFixtureDir() / "zip" / name);
}

struct ListedZip
{
    // Declared first so that it is built before reader, which is opened over its buffer in the
    // constructor and must not outlive it.
    std::vector<uint8_t> bytes;
    CDataReader reader;
    CZipFile zip;
    // The return code of Open.
    int result;

    explicit ListedZip(std::vector<uint8_t> data) : bytes(std::move(data))
    {
        reader.OpenMemory(bytes.data(), bytes.size());
        result = zip.Open(reader);
    }
};

uint32_t ArchiveSize(const std::vector<uint8_t>& bytes)
{
    CDataReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    return CZipFile::GetArchiveSize(reader);
}

// A local header with its name and member data.
std::vector<uint8_t> LocalHeader(const std::string& name, const std::string& data, uint16_t flags = 0,
                                 uint32_t compressedSize = ~0u)
{
    // A local header is 30 fixed bytes: flags at 6, compressed size at 18, uncompressed size at 22
    // and name length at 26. The method, times, CRC and extra length are left at zero.
    std::vector<uint8_t> bytes(30);
    ondrevo::StoreU32LE(bytes.data(), 0x04034B50);
    ondrevo::StoreU16LE(bytes.data() + 6, flags);
    // The ~0u default means the compressed size is the data's length; any other value is stored as
    // given.
    ondrevo::StoreU32LE(bytes.data() + 18,
                        compressedSize == ~0u ? static_cast<uint32_t>(data.size()) : compressedSize);
    ondrevo::StoreU32LE(bytes.data() + 22, static_cast<uint32_t>(data.size()));
    ondrevo::StoreU16LE(bytes.data() + 26, static_cast<uint16_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

size_t FindEndRecord(const std::vector<uint8_t>& bytes)
{
    // Searches backward from the last offset where a 22-byte end record can begin. There is no
    // lower bound, so the input must contain the end record signature.
    for (size_t i = bytes.size() - 22;; --i)
        if (ondrevo::LoadU32LE(bytes.data() + i) == 0x06054B50)
            return i;
}

} // namespace

TEST(ZipFile, ListingMatchesTheCentralDirectoryAsPythonReadsIt)
{
    const auto path = FormatFixtureDir() / "zip" / "plain.zip";
    int exitCode = 0;
    const std::string script =
        "import sys,zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "  y,mo,d,h,mi,s=i.date_time\n"
        "  print(i.filename,i.CRC,i.compress_size,i.file_size,i.compress_type,i.flag_bits,"
        "(y-1980)<<9|mo<<5|d,h<<11|mi<<5|s//2)\n";
    // The script prints each member's fields in the same order the test writes them, with the date
    // and time packed as DOS values. For example, 2020-05-17 gives (40<<9)|(5<<5)|17 = 20657, and
    // seconds are halved.
    const std::string output = RunCommand("python3 -c \"" + script + "\" '" + path.string() + "'", exitCode);
    if (exitCode != 0)
        GTEST_SKIP() << "python3 not available";

    ListedZip listed(ReadFileBytes(path));
    ASSERT_EQ(listed.result, 0);
    std::ostringstream mine;
    for (int i = 0; i < listed.zip.GetEntryCount(); ++i) {
        const ZipEntry& e = *listed.zip.GetEntry(i);
        // Entries come from the local headers, so each carries the local signature.
        EXPECT_EQ(e.Signature, 0x04034B50u);
        mine << e.Name << ' ' << e.Crc32 << ' ' << e.CompressedSize << ' ' << e.UncompressedSize << ' '
             << e.Method << ' ' << e.Flags << ' ' << e.ModDate << ' ' << e.ModTime << '\n';
    }
    EXPECT_EQ(listed.zip.GetEntryCount(), 5);
    EXPECT_EQ(mine.str(), output);
    // Indices outside 0 to count-1 give null.
    EXPECT_EQ(listed.zip.GetEntry(-1), nullptr);
    EXPECT_EQ(listed.zip.GetEntry(5), nullptr);

    // Open appends; Clear empties.
    listed.zip.Open(listed.reader);
    // Opening the same five-member archive again appends five more entries.
    EXPECT_EQ(listed.zip.GetEntryCount(), 10);
    listed.zip.Clear();
    EXPECT_EQ(listed.zip.GetEntryCount(), 0);
}

TEST(ZipFile, CentralHeaderReadsItsOwnLayout)
{
    const std::vector<uint8_t> bytes = ZipFixture("plain.zip");
    CDataReader reader;
    reader.OpenMemory(bytes.data(), bytes.size());
    // Offset 16 of the end record holds the start of the central directory.
    const uint32_t centralStart = ondrevo::LoadU32LE(bytes.data() + FindEndRecord(bytes) + 16);
    ZipEntry local, central;
    CZipFile::ReadLocalHeader(0, reader, local);
    const uint32_t length = CZipFile::ReadCentralHeader(centralStart, reader, central);
    EXPECT_EQ(central.Signature, 0x02014B50u);
    EXPECT_EQ(central.Name, "hello.txt");
    // A central header is 46 fixed bytes followed by its name, extra field and comment; the
    // returned length covers all of them.
    EXPECT_EQ(length, 46u + central.NameLength + central.ExtraLength + central.CommentLength);
    EXPECT_EQ(central.Crc32, local.Crc32);
    EXPECT_EQ(central.CompressedSize, local.CompressedSize);
    EXPECT_EQ(central.ModDate, local.ModDate);
}

TEST(ZipFile, RefusesDataThatIsNoZip)
{
    // Empty data, a stub that begins with the end record's signature, and 100 filler bytes are
    // each refused with 2 and list nothing.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>{'P', 'K', 5, 6, 0, 0},
          std::vector<uint8_t>(100, 0xCC)}) {
        ListedZip listed(bytes);
        EXPECT_EQ(listed.result, 2);
        EXPECT_EQ(listed.zip.GetEntryCount(), 0);
    }
}

TEST(ZipFile, WalksEmptyNamesDescriptorsAndUnusableLengths)
{
    std::vector<uint8_t> bytes = LocalHeader("", "abc");
    Append(bytes, LocalHeader("described", "0123456789", 0x0008));
    // Flag bit 3 (0x0008) on the member before this marks a trailing descriptor of CRC, compressed
    // size and uncompressed size.
    Append(bytes, std::vector<uint8_t>(12, 0x11)); // the descriptor without a signature
    std::vector<uint8_t> odd = LocalHeader("", "");
    ondrevo::StoreU16LE(odd.data() + 26, 0x8005); // bit 15: neither read nor skipped
    Append(bytes, odd);
    Append(bytes, LocalHeader("last", "x"));

    ListedZip listed(bytes);
    ASSERT_EQ(listed.zip.GetEntryCount(), 4);
    EXPECT_EQ(listed.zip.GetEntry(0)->Name, "");
    EXPECT_EQ(listed.zip.GetEntry(1)->Name, "described");
    // The odd name length is kept as stored, with no name read, and the walk still reaches the
    // "last" header after it.
    EXPECT_EQ(listed.zip.GetEntry(2)->NameLength, 0x8005);
    EXPECT_EQ(listed.zip.GetEntry(2)->Name, "");
    EXPECT_EQ(listed.zip.GetEntry(3)->Name, "last");
    // With only local headers and no end record, the measured size still covers every header and
    // the descriptor.
    EXPECT_EQ(ArchiveSize(bytes), bytes.size());
}

TEST(ZipFile, StopsWhereLocalSizesDoNotLeadToTheNextHeader)
{
    // Members streamed with signed descriptors and zero local sizes are listed whole, their sizes
    // from their descriptors (ZipStreamedTest compares them with the archives written with sizes).
    ListedZip streamed(ZipFixture("streamed.zip"));
    ASSERT_EQ(streamed.zip.GetEntryCount(), 2);
    EXPECT_EQ(streamed.zip.GetEntry(0)->Name, "a.txt");
    EXPECT_EQ(streamed.zip.GetEntry(0)->UncompressedSize, 260u);
    EXPECT_EQ(streamed.zip.GetEntry(1)->Name, "b.txt");
    if (!TestDataDir().empty()) {
        ListedZip workbook(ReadFileBytes(TestDataDir() / "formats" / "xls" / "date.xlsx"));
        EXPECT_EQ(workbook.zip.GetEntryCount(), 8);
    }
    // Local sizes of 0xFFFFFFFF (the sizes are in a ZIP64 extra field) lead past 4 GiB.
    ListedZip forced(ZipFixture("forced-zip64.zip"));
    ASSERT_EQ(forced.zip.GetEntryCount(), 1);
    // The stored local size is kept as it is, not replaced by the ZIP64 value.
    EXPECT_EQ(forced.zip.GetEntry(0)->CompressedSize, 0xFFFFFFFFu);
    // The extra field is kept up to its first zero byte: the ZIP64 field's id is 01 00.
    EXPECT_EQ(forced.zip.GetEntry(0)->ExtraLength, 20);
    EXPECT_EQ(forced.zip.GetEntry(0)->Extra, "\x01");
    // This fixture measures as 0.
    EXPECT_EQ(ArchiveSize(ZipFixture("forced-zip64.zip")), 0u);
}

TEST(ZipFile, KeepsTheBeginningOfALongNameAndWalksOnAfterIt)
{
    std::vector<uint8_t> bytes = LocalHeader(std::string(10004, 'd') + "/", "");
    Append(bytes, LocalHeader("next.txt", "abc"));
    ListedZip listed(bytes);
    ASSERT_EQ(listed.zip.GetEntryCount(), 2);
    // NameLength keeps the full 10005 bytes, while Name holds only the first kMostNameBytes and
    // LastNameByte the final one. The walk steps over the full length to find the next header.
    EXPECT_EQ(listed.zip.GetEntry(0)->NameLength, 10005);
    EXPECT_EQ(listed.zip.GetEntry(0)->Name, std::string(CZipFile::kMostNameBytes, 'd'));
    EXPECT_EQ(listed.zip.GetEntry(0)->LastNameByte, '/');
    EXPECT_EQ(listed.zip.GetEntry(1)->Name, "next.txt");
    EXPECT_EQ(ArchiveSize(bytes), bytes.size());
}

TEST(ZipFile, MeasuresTheArchiveThroughAllItsRecords)
{
    std::vector<uint8_t> bytes = ZipFixture("plain.zip");
    const size_t length = bytes.size();
    EXPECT_EQ(ArchiveSize(bytes), length);
    bytes.insert(bytes.end(), {'j', 'u', 'n', 'k', ' ', 'd', 'a', 't', 'a'});
    // Bytes after the end record are not counted.
    EXPECT_EQ(ArchiveSize(bytes), length);

    // A ZIP64 end record and its locator before the end record, then other data.
    std::vector<uint8_t> zip64 = ZipFixture("plain.zip");
    // A 56-byte ZIP64 end record followed by a 20-byte locator. The record's size field, 44,
    // counts the bytes after its own 12-byte signature and size.
    std::vector<uint8_t> records(56 + 20);
    ondrevo::StoreU32LE(records.data(), 0x06064B50);
    ondrevo::StoreU64LE(records.data() + 4, 44);
    ondrevo::StoreU32LE(records.data() + 56, 0x07064B50);
    const size_t end = FindEndRecord(zip64);
    zip64.insert(zip64.begin() + static_cast<long>(end), records.begin(), records.end());
    const size_t zip64Length = zip64.size();
    zip64.insert(zip64.end(), 100, 0);
    EXPECT_EQ(ArchiveSize(zip64), zip64Length);

    // A ZIP64 record size that wraps the position ends the walk at that record.
    ondrevo::StoreU64LE(zip64.data() + end + 4, 0xFFFFFFFFFFFFFFF0ull);
    // A size this close to 2^64 wraps the position, so the walk stops where that record begins.
    EXPECT_EQ(ArchiveSize(zip64), end);

    // A digital signature record (6 bytes and its data).
    std::vector<uint8_t> signature = ZipFixture("plain.zip");
    const size_t signatureAt = FindEndRecord(signature);
    // The signature "PK\5\5", a two-byte little-endian data length of 3, then the three bytes of
    // data.
    std::vector<uint8_t> record = {'P', 'K', 5, 5, 3, 0, 'a', 'b', 'c'};
    signature.insert(signature.begin() + static_cast<long>(signatureAt), record.begin(), record.end());
    EXPECT_EQ(ArchiveSize(signature), signature.size());
}

TEST(ZipFile, TruncatedArchivesEndWithoutReadingPastTheData)
{
    // Sizes read from the filler past a cut lead the measuring walk far beyond the data; that is
    // the archive's own claim, and the callers compare it with what they hold.
    const std::vector<uint8_t> whole = ZipFixture("plain.zip");
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        ListedZip listed(part);
        // Refused only without a whole local-header signature, and then with nothing listed.
        EXPECT_EQ(listed.result, cut < 4 ? 2 : 0) << cut;
        EXPECT_LE(listed.zip.GetEntryCount(), listed.result == 0 ? 5 : 0) << cut;
        // The result is not checked; the call must simply return without reading past the bytes it
        // holds.
        ArchiveSize(part);
    }
}
