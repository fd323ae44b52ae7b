/*
 * Checks CCompoundFile on compound file fixtures: parse codes, entry counts, stream contents,
 * refusals of bad headers and roots, and behaviour on loops and truncation. It also checks
 * GetCompoundFileSize, which should measure a file only up to its last sector in use. Stream
 * contents are compared with Pattern, which rebuilds the bytes the fixture generator wrote.
 * ListStreams and ListStreamsWithOlefile both produce the same multiset of (name, size, hex)
 * triples, so this reader can be compared directly with olefile. ParsedFile keeps the bytes, the
 * reader opened over them and the parsed file together, because the reader points into the
 * vector's memory.
 */
#include "formats/office/CompoundFile.h"

#include "FormatFixtures.h"
#include "filesystems/DataReader.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

using namespace ondrevo::test;

namespace {

std::filesystem::path CfbFixture(const std::string& name)
{
    return FormatFixtureDir() / "cfb" / name;
}

// The bytes the fixture generator writes into a stream (cfbgen.py's pattern()).
std::vector<uint8_t> Pattern(int seed, size_t size)
{
    // Each byte wraps to 8 bits. For seed 1, byte 0 is 31, and byte 256 is (31 + 1792 + 1) mod 256
    // = 32, so each 256-byte block is shifted by one from the block before it.
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (i >> 8));
    return bytes;
}

std::string Narrow(const CompoundDirEntry& entry)
{
    std::string name;
    // Stops at the first NUL and turns every non-ASCII unit into '?', the same mapping the olefile
    // script applies, so names from both sides compare equal.
    for (char16_t c : entry.Name) {
        if (c == 0)
            break;
        name += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return name;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    // Gives lowercase digits, matching Python's bytes.hex(), so contents compare as strings.
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

using StreamList = std::multiset<std::tuple<std::string, uint32_t, std::string>>;

// Every stream (name, size, contents) as this reader sees it.
StreamList ListStreams(CCompoundFile& file)
{
    StreamList streams;
    // Index 0 is the root, which is skipped here; the olefile side removes its root line
    // separately.
    for (int i = 1; i < file.GetEntryCount(); ++i) {
        const CompoundDirEntry* entry = file.GetEntry(i);
        // Only type 2 entries (streams) are kept, matching listdir with storages=False.
        if (entry->EntryType != 2)
            continue;
        std::vector<uint8_t> data(entry->StreamSize);
        file.ReadStream(*entry, data.data(), entry->StreamSize);
        streams.emplace(Narrow(*entry), entry->StreamSize, Hex(data));
    }
    return streams;
}

// The same list from python3-olefile, an independent reader; nullopt when it is not installed.
std::optional<StreamList> ListStreamsWithOlefile(const std::filesystem::path& path)
{
    int exitCode = 0;
    // If the import fails, olefile is not installed and the caller skips the test.
    RunCommand(DebianPython() + " -c 'import olefile' 2>/dev/null", exitCode);
    if (exitCode != 0)
        return std::nullopt;
    // The first printed line stands for the root: 'Root' or 'Other' with size 0. Empty contents
    // print as '-' because an empty field would throw the triples that operator>> reads out of
    // step.
    const std::string script = "import olefile,sys\n"
                               "o=olefile.OleFileIO(sys.argv[1])\n"
                               "print('Root' if o.root.name.startswith('Root') else 'Other', 0, '-')\n"
                               "for p in o.listdir(streams=True, storages=False):\n"
                               "  n=''.join(c if ord(c)<128 else '?' for c in p[-1])\n"
                               "  print(n, o.get_size(p), o.openstream(p).read().hex() or '-')\n";
    std::string output =
        RunCommand(DebianPython() + " -c \"" + script + "\" '" + path.string() + "'", exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    StreamList streams;
    std::istringstream lines(output);
    std::string name, hex;
    uint32_t size;
    // Reads name, size, hex triples until extraction fails, and maps '-' back to empty contents.
    while (lines >> name >> size >> hex)
        streams.emplace(name, size, hex == "-" ? "" : hex);
    return streams;
}

struct ParsedFile
{
    std::vector<uint8_t> bytes;
    // Declared after bytes, so it is built once bytes holds the file; OpenMemory then points it at
    // that buffer, and the file attaches to the reader before Parse.
    CDataReader reader;
    CCompoundFile file;
    // Parse's code: 0 on success; the tests below expect -1 for bad headers and -4 for bad roots.
    int result = 0;

    explicit ParsedFile(const std::filesystem::path& path) : bytes(ReadFileBytes(path))
    {
        reader.OpenMemory(bytes.data(), bytes.size());
        file.Attach(reader);
        result = file.Parse();
    }
};

} // namespace

TEST(CompoundFile, ListsAndReadsStreamsAsOlefileDoes)
{
    // The two fixtures always run; the samples from the test data folder are added only when that
    // folder is set.
    std::vector<std::filesystem::path> files = {CfbFixture("v3.cfb"), CfbFixture("v4.cfb")};
    if (!TestDataDir().empty()) {
        const auto formats = TestDataDir() / "formats";
        files.push_back(formats / "doc" / "doc" / "raw_text.doc");
        files.push_back(formats / "raw" / "FlashPix.ppt");
        for (const auto& item : std::filesystem::directory_iterator(formats / "xls"))
            // too_small.xls and two empty samples are no compound files.
            if (item.path().extension() == ".xls" && item.file_size() > 512)
                files.push_back(item.path());
    }
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        ParsedFile parsed(path);
        auto expected = ListStreamsWithOlefile(path);
        if (!expected)
            GTEST_SKIP() << "python3-olefile not installed";
        // A root entry not named "Root..." is refused (-4) even where olefile reads on.
        if (expected->erase({"Other", 0, ""}) == 1) {
            EXPECT_EQ(parsed.result, -4);
            continue;
        }
        ASSERT_EQ(expected->erase({"Root", 0, ""}), 1u);
        ASSERT_EQ(parsed.result, 0);
        // Guards against a vacuous pass where both lists are empty.
        EXPECT_FALSE(expected->empty());
        EXPECT_EQ(ListStreams(parsed.file), *expected);
    }
}

TEST(CompoundFile, ReadsLargeAndMiniStreamsOfBothVersions)
{
    for (const char* name : {"v3.cfb", "v4.cfb"}) {
        SCOPED_TRACE(name);
        ParsedFile parsed(CfbFixture(name));
        ASSERT_EQ(parsed.result, 0);
        // The counts match whole directory sectors of 128-byte entries: 4096 / 128 = 32 for v4,
        // and two 512-byte sectors giving 8 for v3.
        ASSERT_EQ(parsed.file.GetEntryCount(), name[1] == '3' ? 8 : 32);
        EXPECT_TRUE(parsed.file.GetEntry(0)->NameBeginsWith(u"Root Entry"));
        // Indices outside 0 to count - 1 give nullptr.
        EXPECT_EQ(parsed.file.GetEntry(-1), nullptr);
        EXPECT_EQ(parsed.file.GetEntry(parsed.file.GetEntryCount()), nullptr);
        // WordDocument and last live in sectors, small and tiny in 64-byte mini sectors.
        const std::map<int, std::pair<int, size_t>> expected = {
            {1, {1, 5000}}, {2, {2, 300}}, {4, {3, 4096}}, {5, {4, 64}}, {6, {5, 9000}}};
        for (const auto& [index, seedAndSize] : expected) {
            const CompoundDirEntry* entry = parsed.file.GetEntry(index);
            ASSERT_EQ(entry->StreamSize, seedAndSize.second);
            std::vector<uint8_t> data(entry->StreamSize);
            EXPECT_EQ(parsed.file.ReadStream(*entry, data.data(), entry->StreamSize), 0);
            EXPECT_EQ(data, Pattern(seedAndSize.first, seedAndSize.second)) << Narrow(*entry);
        }
        EXPECT_TRUE(parsed.file.GetEntry(1)->NameBeginsWith(u"WordDocument"));
        // A prefix check that tells apart names sharing only their first letters.
        EXPECT_FALSE(parsed.file.GetEntry(1)->NameBeginsWith(u"Workbook"));
    }
}

TEST(CompoundFile, RefusesBadHeadersAndRootsWithTheirCodes)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"shift0.cfb", -1},       // sector shift 0
        {"shift17.cfb", -1},      // sectors larger than the 64 KiB sector buffer
        {"bad-root.cfb", -4},     // first entry not named "Root..."
        {"root-sibling.cfb", -4}, // root with a sibling
        {"root-too-big.cfb", -4}, // root stream above 0x7FFFFF bytes
    };
    for (const auto& [name, code] : cases) {
        ParsedFile parsed(CfbFixture(name));
        EXPECT_EQ(parsed.result, code) << name;
        CDataReader reader;
        reader.OpenMemory(parsed.bytes.data(), parsed.bytes.size());
        // Every refused file measures 0, whichever code Parse gave.
        EXPECT_EQ(GetCompoundFileSize(reader), 0u) << name;
    }
    if (!TestDataDir().empty()) {
        // Root entries named U+5200 and "R": olefile reads them, this reader refuses them.
        EXPECT_EQ(ParsedFile(TestDataDir() / "formats" / "raw" / "FlashPix.ppt").result, -4);
        EXPECT_EQ(ParsedFile(TestDataDir() / "formats" / "xls" / "biff5_write.xls").result, -4);
    }
    // Zero bytes carry no compound signature, so Parse refuses them with the same code as a bad
    // sector shift.
    std::vector<uint8_t> notCompound(4096, 0);
    CDataReader reader;
    reader.OpenMemory(notCompound.data(), notCompound.size());
    CCompoundFile file;
    file.Attach(reader);
    EXPECT_EQ(file.Parse(), -1);
}

TEST(CompoundFile, MeasuresTheFileToItsLastSectorInUse)
{
    for (const char* name : {"v3.cfb", "v4.cfb", "sibling-loop.cfb", "dir-loop.cfb", "difat-loop.cfb"}) {
        std::vector<uint8_t> bytes = ReadFileBytes(CfbFixture(name));
        const size_t length = bytes.size();
        // The 3000 trailing bytes must not be counted: the size is the original length, even for
        // the looping fixtures.
        bytes.resize(length + 3000, 0x5A); // whatever follows on the disk
        CDataReader reader;
        reader.OpenMemory(bytes.data(), bytes.size());
        EXPECT_EQ(GetCompoundFileSize(reader), length) << name;
    }
}

TEST(CompoundFile, LoopingChainsAndTreesEndQuickly)
{
    // One wall-clock bound covers all four loop fixtures together.
    const auto started = std::chrono::steady_clock::now();
    for (const char* name : {"difat-loop.cfb", "minifat-loop.cfb", "dir-loop.cfb", "stream-loop.cfb"}) {
        SCOPED_TRACE(name);
        ParsedFile parsed(CfbFixture(name));
        ASSERT_EQ(parsed.result, 0);
        EXPECT_EQ(parsed.file.GetEntryCount(), 8);
        // Entry 6 is the 9000-byte stream of seed 5 from the fixture layout above.
        const CompoundDirEntry* last = parsed.file.GetEntry(6);
        std::vector<uint8_t> data(last->StreamSize);
        parsed.file.ReadStream(*last, data.data(), last->StreamSize);
        // The chain of this stream loops, so only the return of the read is checked, not its
        // contents.
        if (std::string(name) != "stream-loop.cfb") {
            EXPECT_EQ(data, Pattern(5, 9000));
        }
    }
    ParsedFile looped(CfbFixture("stream-loop.cfb"));
    CDataReader reader;
    reader.OpenMemory(looped.bytes.data(), looped.bytes.size());
    EXPECT_EQ(GetCompoundFileSize(reader), looped.bytes.size());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(CompoundFile, TruncatedFilesNeverReadOutsideTheData)
{
    const std::vector<uint8_t> whole = ReadFileBytes(CfbFixture("v3.cfb"));
    // Cuts range from empty data to 700 bytes short of the whole file.
    for (size_t cut : {size_t{0}, size_t{100}, size_t{512}, size_t{1024}, size_t{3000}, size_t{9000},
                       whole.size() - 700}) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
        CDataReader reader;
        reader.OpenMemory(part.data(), part.size());
        CCompoundFile file;
        file.Attach(reader);
        if (file.Parse() == 0) {
            for (int i = 0; i < file.GetEntryCount(); ++i) {
                const CompoundDirEntry* entry = file.GetEntry(i);
                // Each read is capped at 1 MiB, since a truncated file can still declare large
                // stream sizes.
                std::vector<uint8_t> data(std::min<uint32_t>(entry->StreamSize, 1 << 20));
                file.ReadStream(*entry, data.data(), static_cast<uint32_t>(data.size()));
            }
        }
        // Whatever the cut, the measured size never runs past the file it came from.
        EXPECT_LE(GetCompoundFileSize(reader), whole.size()) << cut;
    }
}

TEST(CompoundFile, ReadsFatSectorsNamedByDifatSectors)
{
    const auto dir = BuildScratchDir() / "cfb";
    int exitCode = 0;
    // The generator writes the large fixture into a scratch folder; the test is skipped if python3
    // cannot run it.
    std::string output = RunCommand("python3 '" + (FormatFixtureDir() / "cfbgen.py").string() + "' '" +
                                        dir.string() + "' --big 2>&1",
                                    exitCode);
    if (exitCode != 0)
        GTEST_SKIP() << "python3 cannot run the generator: " << output;
    ParsedFile parsed(dir / "many-fat.cfb");
    ASSERT_EQ(parsed.result, 0);
    const CompoundDirEntry* workbook = parsed.file.GetEntry(1);
    ASSERT_TRUE(workbook->NameBeginsWith(u"Workbook"));
    std::vector<uint8_t> data(workbook->StreamSize);
    parsed.file.ReadStream(*workbook, data.data(), workbook->StreamSize);
    // At 512-byte sectors, 7 MiB is 14336 sectors, whose FAT takes 112 sectors of 128 entries,
    // more than the header's 109 DIFAT slots. EXPECT_TRUE keeps a failure from printing both
    // vectors.
    EXPECT_TRUE(data == Pattern(6, 7 * 1024 * 1024));
    CDataReader reader;
    reader.OpenMemory(parsed.bytes.data(), parsed.bytes.size());
    EXPECT_EQ(GetCompoundFileSize(reader), parsed.bytes.size());
}
