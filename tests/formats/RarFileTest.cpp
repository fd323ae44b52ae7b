/*
 * Tests CRarFile, both listing entries with Open and measuring with GetArchiveSize, on real RAR
 * 2.x/3.x archives and on archives built by RarBuilder. The real archives are compared field by
 * field against their .exp header dumps, which ReadExp parses. Each built archive starts with the
 * 7-byte marker and a 13-byte main header, so its first block sits at offset 20; several tests
 * rely on that offset to splice or patch bytes. ListedRar runs Open in its constructor and
 * measures only when Size is called, so both walks work over the same reader.
 */
#include "formats/archives/RarFile.h"

#include "FormatFixtures.h"
#include "filesystems/DataReader.h"
#include "foundation/ByteOrder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace ondrevo::test;

namespace {

// Members are built in the order they are declared, so bytes is filled before the constructor body
// opens reader over it and Open lists the archive.
struct ListedRar
{
    std::vector<uint8_t> bytes;
    CDataReader reader;
    CRarFile rar;
    int result;

    explicit ListedRar(std::vector<uint8_t> data) : bytes(std::move(data))
    {
        reader.OpenMemory(bytes.data(), bytes.size());
        result = rar.Open(reader);
    }

    // Measures the archive with its own walk over the reader, separate from the listing that Open
    // built, so the two results can be compared.
    uint32_t Size() { return CRarFile::GetArchiveSize(reader); }
};

// Archive blocks as a RAR 2.x/3.x writer lays them out.
class RarBuilder
{
public:
    RarBuilder()
    {
        m_bytes = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
        // The main header has a 6-byte zero body and a header size of 13, so the marker and the
        // main header together end at offset 20.
        Block(0x73, 0x0000, std::vector<uint8_t>(6, 0));
    }

    // A block with its 7-byte header followed by body (and, unwritten, nothing else).
    RarBuilder& Block(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body)
    {
        // Header layout: two fixed bytes 0x1234, the type, flags as 16 bits at offset 3, and at
        // offset 5 the header size, which is 7 plus the body. Any data that follows the block is
        // not counted in this size.
        std::vector<uint8_t> header(7);
        ondrevo::StoreU16LE(header.data(), 0x1234);
        header[2] = type;
        ondrevo::StoreU16LE(header.data() + 3, flags);
        ondrevo::StoreU16LE(header.data() + 5, static_cast<uint16_t>(7 + body.size()));
        m_bytes.insert(m_bytes.end(), header.begin(), header.end());
        m_bytes.insert(m_bytes.end(), body.begin(), body.end());
        return *this;
    }

    struct File
    {
        uint8_t type = 0x74;
        uint16_t flags = 0x8000;
        std::string name = "file.txt";
        std::string data = "data";
        uint32_t unpSize = 4;
        uint8_t hostOS = 2;
        uint8_t unpVer = 29;
        uint32_t attr = 0x20;
        uint32_t highPack = 0;
        uint16_t nameSize = 0xFFFF;    // the name's length unless given
        uint32_t dosTime = 0x52C52061; // 2021-06-05 04:03:02
    };

    RarBuilder& AddFile(const File& f)
    {
        // Flag 0x100 adds a high 32-bit packed size at body offset 25, so the fixed body grows
        // from 25 to 33 bytes before the name.
        const bool large = f.flags & 0x100;
        // Body offsets: packed size 0, unpacked size 4, host OS 8, CRC 9, time 13, unpack version
        // 17, method 18, name size 19 and attributes 21. With the 8-byte default name a file
        // header takes 7 + 25 + 8 = 40 bytes.
        std::vector<uint8_t> body(large ? 33 : 25);
        ondrevo::StoreU32LE(body.data(), static_cast<uint32_t>(f.data.size()));
        ondrevo::StoreU32LE(body.data() + 4, f.unpSize);
        body[8] = f.hostOS;
        ondrevo::StoreU32LE(body.data() + 9, 0xCAFEF00D);
        ondrevo::StoreU32LE(body.data() + 13, f.dosTime);
        body[17] = f.unpVer;
        body[18] = 0x30;
        // A nameSize other than 0xFFFF is written as it is, so a test can announce a name length
        // that does not match the bytes actually written.
        ondrevo::StoreU16LE(body.data() + 19,
                            f.nameSize == 0xFFFF ? static_cast<uint16_t>(f.name.size()) : f.nameSize);
        ondrevo::StoreU32LE(body.data() + 21, f.attr);
        if (large)
            ondrevo::StoreU32LE(body.data() + 25, f.highPack);
        body.resize(large ? 33 : 25);
        body.insert(body.end(), f.name.begin(), f.name.end());
        Block(f.type, f.flags, body);
        // The file data follows the block header, and only the low packed size at body offset 0
        // records its length.
        m_bytes.insert(m_bytes.end(), f.data.begin(), f.data.end());
        return *this;
    }

    RarBuilder& End() { return Block(0x7B, 0x4000, {}); }

    std::vector<uint8_t> Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

std::string Ascii(const std::wstring& text)
{
    std::string ascii;
    for (wchar_t c : text)
        ascii += c < 0x80 ? static_cast<char>(c) : '?';
    return ascii;
}

// RAR 5 archives by their marker (one sample named rar5-* holds a RAR 3 archive).
bool IsRar5(const std::vector<uint8_t>& bytes)
{
    // Bytes 6 and 7 are the two bytes after "Rar!\x1A\x07", so this returns false for any input of
    // 7 bytes or fewer.
    return bytes.size() > 7 && bytes[6] == 0x01 && bytes[7] == 0x00;
}

bool IsAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

// One file header as the archive's .exp dump gives it.
struct ExpectedHeader
{
    unsigned hdrlen = 0, datlen = 0, flags = 0, os = 0, ver = 0, meth = 0;
    unsigned long crc = 0;
    std::string dateTime, name;
};

// The text after "key=" up to the next blank (or the line's end when toEnd).
std::string ValueAfter(const std::string& line, const std::string& key, bool toEnd = false)
{
    // The key is searched together with its '=', so "os" does not match inside another word.
    const size_t at = line.find(key + "=");
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size() + 1;
    // When no blank follows, find returns npos and npos - from still exceeds what is left, so
    // substr takes the rest of the line either way.
    return line.substr(from, toEnd ? std::string::npos : line.find(' ', from) - from);
}

std::vector<ExpectedHeader> ReadExp(const std::filesystem::path& path)
{
    std::vector<ExpectedHeader> headers;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix only. Each "FILE: " line starts a new header,
        // and lines before the first one are skipped because there is no header yet to fill.
        if (line.rfind("FILE: ", 0) == 0) {
            headers.emplace_back();
            headers.back().hdrlen = std::stoul(ValueAfter(line, "hdrlen"));
            headers.back().datlen = std::stoul(ValueAfter(line, "datlen"));
        } else if (headers.empty()) {
            continue;
        } else if (line.rfind("  flags=", 0) == 0) {
            // Flags and CRC are written in hex in the dumps; all other numbers are decimal.
            headers.back().flags = std::stoul(ValueAfter(line, "flags"), nullptr, 16);
        } else if (line.rfind("  os=", 0) == 0) {
            headers.back().os = std::stoul(ValueAfter(line, "os"));
            headers.back().ver = std::stoul(ValueAfter(line, "ver"));
            headers.back().meth = std::stoul(ValueAfter(line, "meth"));
        } else if (line.rfind("  crc=", 0) == 0) {
            headers.back().crc = std::stoul(ValueAfter(line, "crc"), nullptr, 16);
            headers.back().dateTime = ValueAfter(line, "date_time", true);
        } else if (line.rfind("  name=", 0) == 0) {
            headers.back().name = ValueAfter(line, "name", true);
        }
    }
    return headers;
}

std::string DosDateTimeText(uint32_t fileTime)
{
    // DOS layout: the date holds years since 1980 in bits 9 to 15, the month in bits 5 to 8 and
    // the day in bits 0 to 4. The time holds hours in bits 11 to 15, minutes in bits 5 to 10 and
    // two-second units in bits 0 to 4, so the seconds printed are always even.
    const unsigned date = fileTime >> 16, time = fileTime & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15,
                  date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
    return text;
}

} // namespace

TEST(RarFile, ListingsMatchTheArchivesOwnHeaders)
{
    ONDREVO_REQUIRE_TESTDATA();
    int archives = 0;
    for (const auto& item : std::filesystem::directory_iterator(TestDataDir() / "formats" / "rar")) {
        // RAR 5 samples are refused by Open, as the next test checks, so only RAR 2.x/3.x archives
        // are compared here.
        if (item.path().extension() != ".rar" || IsRar5(ReadFileBytes(item.path())))
            continue;
        SCOPED_TRACE(item.path().filename().string());
        ++archives;
        ListedRar listed(ReadFileBytes(item.path()));
        ASSERT_EQ(listed.result, 0);
        // Offset 10 is the flags field of the main header: the 7-byte marker, then the main
        // header's two fixed bytes and its type byte.
        const uint16_t archiveFlags = ondrevo::LoadU16LE(listed.bytes.data() + 10);
        // Encrypted headers (0x80) cannot be walked: only that the walk ends is checked.
        if (archiveFlags & 0x80)
            continue;
        // For an archive whose headers can be walked, the measured size must cover the whole file
        // exactly.
        EXPECT_EQ(listed.Size(), listed.bytes.size());

        std::vector<const RarEntry*> files;
        for (int i = 0; i < listed.rar.GetEntryCount(); ++i)
            if (listed.rar.GetEntry(i)->HeadType == 0x74)
                files.push_back(listed.rar.GetEntry(i));
        const std::vector<ExpectedHeader> expected = ReadExp(item.path().string() + ".exp");
        // The dump of a volume lists the whole set's files (or none for a middle part), and the
        // dump of an archive with file versions only the latest; so the smaller side is matched.
        const bool isVolume = archiveFlags & 0x01;
        EXPECT_TRUE(isVolume ? files.size() <= expected.size() || expected.empty()
                             : files.size() >= expected.size());
        // Names beyond ASCII are read by their OEM part, which the dumps do not show.
        auto dumpedName = [](const ExpectedHeader& x) {
            std::string name = x.name; // shown with '/' for the archive's '\\'
            std::replace(name.begin(), name.end(), '/', '\\');
            if (!name.empty() && name.back() == '\\')
                name.pop_back();
            return name;
        };
        auto matches = [&](const RarEntry& e, const ExpectedHeader& x) {
            // Entries are matched by header length, data length and CRC, plus the name when it is
            // ASCII. Looking entries up this way, rather than by position, lets an archive list
            // more files than its dump does.
            return e.HeadSize == x.hdrlen && e.PackSize == x.datlen && e.FileCrc == x.crc &&
                   (!IsAscii(x.name) || Ascii(e.Name) == dumpedName(x));
        };
        for (const ExpectedHeader& x : expected) {
            auto found =
                std::find_if(files.begin(), files.end(), [&](const RarEntry* e) { return matches(*e, x); });
            if (found == files.end()) {
                EXPECT_TRUE(isVolume) << "not listed: " << x.name;
                continue;
            }
            const RarEntry& e = **found;
            EXPECT_EQ(e.HeadFlags, x.flags) << x.name;
            EXPECT_EQ(e.HostOS, x.os) << x.name;
            EXPECT_EQ(e.UnpVer, x.ver) << x.name;
            // The listed method is the dump's method number plus 0x30.
            EXPECT_EQ(e.Method, 0x30 + x.meth) << x.name;
            // The dumps show the extended time, whose seconds may be odd.
            const std::string dosTime = DosDateTimeText(e.FileTime);
            // The first 17 characters are the date, the hour and the minute with the trailing
            // colon. Only the seconds may differ, by one, because DosDateTimeText always prints
            // even seconds.
            EXPECT_EQ(dosTime.substr(0, 17), x.dateTime.substr(0, 17)) << x.name;
            EXPECT_LE(std::abs(std::stoi(dosTime.substr(17)) - std::stoi(x.dateTime.substr(17))), 1)
                << x.name;
            EXPECT_NE(e.Modified, 0u) << x.name;
            // A dump marks a folder with a trailing '/', and the entry must agree with it.
            EXPECT_EQ(e.IsFolder(), x.name.back() == '/') << x.name;
        }
    }
    // At least 25 archives must have been compared, so a missing or emptied sample folder cannot
    // pass unnoticed.
    EXPECT_GE(archives, 25);
}

TEST(RarFile, RefusesRar5AndSelfExtractingArchives)
{
    std::vector<std::vector<uint8_t>> refused = {
        {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00, 0x33, 0x92}, // RAR 5 marker
        {'R', 'a', 'r', '!', 0x00, 0x00, 0x00, 0x00},             // "Rar!" without 1A 07 00
        {},
    };
    // An executable stub padded to 4096 bytes is placed before a valid built archive; the archive
    // after it must still be refused.
    std::vector<uint8_t> sfx = {'M', 'Z', 0x90, 0x00};
    sfx.resize(4096, 0);
    const std::vector<uint8_t> archive = RarBuilder().AddFile({}).End().Bytes();
    sfx.insert(sfx.end(), archive.begin(), archive.end());
    refused.push_back(sfx);
    // The real RAR 5 samples are added only when test data exists, so the built cases run without
    // it.
    if (!TestDataDir().empty()) {
        for (const auto& item : std::filesystem::directory_iterator(TestDataDir() / "formats" / "rar"))
            if (item.path().extension() == ".rar" && IsRar5(ReadFileBytes(item.path())))
                refused.push_back(ReadFileBytes(item.path()));
    }
    for (auto& bytes : refused) {
        ListedRar listed(bytes);
        // Each refused input must give -1, list no entries and measure 0.
        EXPECT_EQ(listed.result, -1);
        EXPECT_EQ(listed.rar.GetEntryCount(), 0);
        EXPECT_EQ(listed.Size(), 0u);
    }
}

TEST(RarFile, DecodesFileHeaderFields)
{
    RarBuilder::File plain;
    RarBuilder::File large;
    large.name = "big.bin";
    large.flags = 0x8100;
    large.highPack = 1;
    RarBuilder::File unknownSize;
    unknownSize.name = "stream";
    unknownSize.unpSize = 0xFFFFFFFF;
    // Version 15 with attribute 0x10 must read as a folder, unlike the default version 29.
    RarBuilder::File oldFolder; // RAR 2.0 folder by its attribute
    oldFolder.name = "OLDDIR";
    oldFolder.unpVer = 15;
    oldFolder.attr = 0x10;
    oldFolder.data = "";
    RarBuilder::File unixFolder;
    unixFolder.name = "dir";
    unixFolder.flags = 0x80E0;
    // Host OS 6 replaces the attributes: the folder reads as 16 and the file made from the same
    // settings reads as 32.
    unixFolder.hostOS = 6; // above 5: the attributes are replaced
    unixFolder.attr = 0x41ED;
    unixFolder.data = "";
    RarBuilder::File unixFile = unixFolder;
    unixFile.name = "f";
    unixFile.flags = 0x8000;
    RarBuilder::File utf8;
    utf8.name = "\xC3\xBC.txt";
    utf8.flags = 0x8200;
    RarBuilder::File encoded; // OEM part, zero, then an encoded Unicode part
    // The name size is 10, the full length including the zero byte, so both the OEM part and the
    // encoded part are inside the name.
    encoded.name = std::string("\x81x.txt\0\x01\x02\x03", 10);
    encoded.flags = 0x8200;
    RarBuilder::File oem;
    oem.name = "\x81.txt";
    RarBuilder::File subblock;
    subblock.type = 0x7A;
    subblock.name = "CMT";
    subblock.data = "comment";
    const std::vector<uint8_t> bytes = RarBuilder()
                                           .AddFile(plain)
                                           .AddFile(large)
                                           .AddFile(unknownSize)
                                           .AddFile(oldFolder)
                                           .AddFile(unixFolder)
                                           .AddFile(unixFile)
                                           .AddFile(utf8)
                                           .AddFile(encoded)
                                           .AddFile(oem)
                                           .AddFile(subblock)
                                           .End()
                                           .Bytes();
    ListedRar listed(bytes);
    ASSERT_EQ(listed.result, 0);
    ASSERT_EQ(listed.rar.GetEntryCount(), 10);
    const RarEntry& e0 = *listed.rar.GetEntry(0);
    EXPECT_EQ(e0.Name, L"file.txt");
    // The default file stores 4 bytes of data, so the packed and unpacked sizes are both 4.
    EXPECT_EQ(e0.PackedSize, 4u);
    EXPECT_EQ(e0.UnpackedSize, 4u);
    EXPECT_EQ(e0.FileCrc, 0xCAFEF00Du);
    EXPECT_EQ(e0.FileAttr, 0x20u);
    EXPECT_EQ(e0.Modified, 132673393820000000ull); // 2021-06-05 04:03:02
    EXPECT_FALSE(e0.IsFolder());
    // The high part counts in the size, but the walk skips only the low part.
    EXPECT_EQ(listed.rar.GetEntry(1)->PackedSize, (1ull << 32) + 4);
    EXPECT_EQ(listed.rar.GetEntry(1)->Name, L"big.bin");
    // An unpacked size of 0xFFFFFFFF is stored as 0 in UnpSize and gives 0x7FFFFFFF << 32 in
    // UnpackedSize.
    EXPECT_EQ(listed.rar.GetEntry(2)->UnpSize, 0u);
    EXPECT_EQ(listed.rar.GetEntry(2)->UnpackedSize, 0x7FFFFFFFull << 32);
    EXPECT_TRUE(listed.rar.GetEntry(3)->IsFolder());
    EXPECT_TRUE(listed.rar.GetEntry(4)->IsFolder());
    EXPECT_EQ(listed.rar.GetEntry(4)->FileAttr, 16u);
    EXPECT_EQ(listed.rar.GetEntry(5)->FileAttr, 32u);
    EXPECT_EQ(listed.rar.GetEntry(6)->Name, L"\u00FC.txt");
    EXPECT_EQ(listed.rar.GetEntry(7)->Name, L"\u00FCx.txt");
    EXPECT_EQ(listed.rar.GetEntry(8)->Name, L"\u00FC.txt");
    EXPECT_EQ(listed.rar.GetEntry(9)->HeadType, 0x7A);
    EXPECT_EQ(listed.rar.GetEntry(9)->Name, L"CMT");
    // Indexes outside 0 to 9 give nullptr rather than an entry.
    EXPECT_EQ(listed.rar.GetEntry(-1), nullptr);
    EXPECT_EQ(listed.rar.GetEntry(10), nullptr);
    // The measuring walk must cover all ten blocks, their data and the end block, exactly to the
    // end of the bytes.
    EXPECT_EQ(listed.Size(), bytes.size());
}

TEST(RarFile, KeepsTheBeginningOfALongName)
{
    // What a row can show of the name is kept, in an OEM name as in a UTF-8 one.
    for (const uint16_t flags : {uint16_t{0x8000}, uint16_t{0x8200}}) {
        RarBuilder::File longName;
        longName.name = std::string(5000, 'n');
        longName.flags = flags;
        ListedRar listed(RarBuilder().AddFile(longName).AddFile({}).End().Bytes());
        ASSERT_EQ(listed.rar.GetEntryCount(), 2) << flags;
        // NameSize keeps the announced 5000 while Name holds only kMostNameCharacters. The second
        // entry still reads correctly, so the walk steps over all 5000 name bytes.
        EXPECT_EQ(listed.rar.GetEntry(0)->NameSize, 5000) << flags;
        EXPECT_EQ(listed.rar.GetEntry(0)->Name, std::wstring(CRarFile::kMostNameCharacters, L'n')) << flags;
        EXPECT_EQ(listed.rar.GetEntry(1)->Name, L"file.txt") << flags;
    }
}

TEST(RarFile, WalksOtherBlocksAndStopsMeasuringAtTheEnd)
{
    std::vector<uint8_t> sized(4);
    // Block 0x77 with flag 0x8000 carries a 4-byte added size in its body, here 3, which covers
    // the three bytes appended after it.
    ondrevo::StoreU32LE(sized.data(), 3);
    RarBuilder builder;
    builder.AddFile({}).Block(0x77, 0x8000, sized);
    std::vector<uint8_t> bytes = builder.Bytes();
    bytes.insert(bytes.end(), {'a', 'b', 'c'}); // the old-style subblock's data
    const size_t unknownAt = bytes.size();
    // An unknown type 0x01 whose header size is 7 and which has no added size. The listing steps
    // over it, but the measured size stops at unknownAt.
    const std::vector<uint8_t> unknown = {0x34, 0x12, 0x01, 0x00, 0x00, 0x07, 0x00}; // no added size
    bytes.insert(bytes.end(), unknown.begin(), unknown.end());

    // The listing walks over the unknown block; the measuring walk ends there.
    RarBuilder::File second;
    second.name = "second";
    std::vector<uint8_t> rest = RarBuilder().AddFile(second).End().Bytes();
    std::vector<uint8_t> withRest = bytes;
    // Skipping the first 20 bytes drops the second builder's marker and main header, so only its
    // file block and end block are appended.
    withRest.insert(withRest.end(), rest.begin() + 20, rest.end());
    ListedRar listed(withRest);
    ASSERT_EQ(listed.rar.GetEntryCount(), 2);
    EXPECT_EQ(listed.rar.GetEntry(1)->Name, L"second");
    EXPECT_EQ(listed.Size(), unknownAt);

    // Open keeps walking after the end-of-archive block; GetArchiveSize stops at it.
    std::vector<uint8_t> trailing = RarBuilder().AddFile({}).End().Bytes();
    const size_t archiveLength = trailing.size();
    std::vector<uint8_t> more = RarBuilder().AddFile(second).Bytes();
    // The file block after the end block is still listed, so there are 2 entries, but the measured
    // size ends at the end block.
    trailing.insert(trailing.end(), more.begin() + 20, more.end());
    ListedRar walked(trailing);
    EXPECT_EQ(walked.rar.GetEntryCount(), 2);
    EXPECT_EQ(walked.Size(), archiveLength);

    // A volume's end block carries 13 more bytes, which belong to the archive.
    std::vector<uint8_t> volume =
        RarBuilder().AddFile({}).Block(0x7B, 0x400F, std::vector<uint8_t>(13, 1)).Bytes();
    const size_t volumeLength = volume.size();
    volume.insert(volume.end(), 50, 0x7B);
    EXPECT_EQ(ListedRar(volume).Size(), volumeLength);
}

TEST(RarFile, HostileSizesNeverMoveTheWalkBack)
{
    // A packed size that would wrap a 32-bit position back to the archive header.
    RarBuilder::File wrapping;
    wrapping.data = "";
    std::vector<uint8_t> bytes = RarBuilder().AddFile(wrapping).AddFile({}).End().Bytes();
    // The first file block starts at 20 and its header takes 40 bytes, so its data starts at 60.
    // Adding 0xFFFFFFFF - 59 to 60 gives exactly 2^32, which a 32-bit position would wrap to 0.
    ondrevo::StoreU32LE(bytes.data() + 20 + 7, 0xFFFFFFFF - 20 - 40 + 1);
    ListedRar listed(bytes);
    EXPECT_EQ(listed.rar.GetEntryCount(), 1);
    EXPECT_EQ(listed.Size(), 0u); // past 4 GiB: not determined

    // A header size below 7 ends both walks.
    std::vector<uint8_t> tiny = RarBuilder().AddFile({}).Bytes();
    // This header announces a size of 3. Both walks stop there, so the measured size ends at the
    // start of that block, 7 bytes before the end.
    tiny.insert(tiny.end(), {0, 0, 0x74, 0, 0, 3, 0});
    ListedRar stopped(tiny);
    EXPECT_EQ(stopped.rar.GetEntryCount(), 1);
    EXPECT_EQ(stopped.Size(), tiny.size() - 7);

    // Every cut of a real-sized archive ends within the data's reach.
    const std::vector<uint8_t> whole = RarBuilder().AddFile({}).AddFile({}).End().Bytes();
    // The whole archive is 20 + 2 * 44 + 7 = 115 bytes. Every cut from 7 bytes up must list at
    // most the two files, and Size is called only to show that measuring a cut archive returns.
    for (size_t cut = 7; cut < whole.size(); ++cut) {
        ListedRar part(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
        EXPECT_LE(part.rar.GetEntryCount(), 2);
        part.Size();
    }
}
