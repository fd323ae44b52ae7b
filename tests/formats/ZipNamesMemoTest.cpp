// Typing ZIP archives from every place that begins a local header, as a raw pass types every cluster:
// with the memo of the names seen from each place, the types are those of the walk on its own, and
// the members of an archive are walked about once, not once per header before them.
#include "formats/archives/ZipNamesMemo.h"
#include "FormatFixtures.h"
#include "filesystems/DataReader.h"
#include "formats/archives/ZipFile.h"
#include "formats/detect/DetectFileType.h"
#include "foundation/ByteOrder.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ondrevo::test;

namespace {

// Stored members of 512 bytes each, named as given, then the central directory (left out when
// unfinished: the archive then runs on into whatever follows).
std::vector<uint8_t> AlignedArchive(const std::vector<std::string>& names, bool finished = true)
{
    std::vector<uint8_t> local, central;
    for (const std::string& name : names) {
        const uint32_t offset = static_cast<uint32_t>(local.size());
        const uint32_t dataLength = static_cast<uint32_t>(512 - 30 - name.size());
        std::vector<uint8_t> header(30);
        ondrevo::StoreU32LE(header.data(), 0x04034B50);
        ondrevo::StoreU32LE(header.data() + 18, dataLength);
        ondrevo::StoreU32LE(header.data() + 22, dataLength);
        ondrevo::StoreU16LE(header.data() + 26, static_cast<uint16_t>(name.size()));
        local.insert(local.end(), header.begin(), header.end());
        local.insert(local.end(), name.begin(), name.end());
        local.resize(local.size() + dataLength, 'x');
        std::vector<uint8_t> entry(46);
        ondrevo::StoreU32LE(entry.data(), 0x02014B50);
        ondrevo::StoreU32LE(entry.data() + 20, dataLength);
        ondrevo::StoreU16LE(entry.data() + 28, static_cast<uint16_t>(name.size()));
        ondrevo::StoreU32LE(entry.data() + 42, offset);
        central.insert(central.end(), entry.begin(), entry.end());
        central.insert(central.end(), name.begin(), name.end());
    }
    if (!finished)
        return local;
    std::vector<uint8_t> end(22);
    ondrevo::StoreU32LE(end.data(), 0x06054B50);
    ondrevo::StoreU32LE(end.data() + 16, static_cast<uint32_t>(local.size()));
    local.insert(local.end(), central.begin(), central.end());
    local.insert(local.end(), end.begin(), end.end());
    return local;
}

// The places of a source where a local header begins.
std::vector<uint64_t> HeaderStarts(const std::vector<uint8_t>& source)
{
    std::vector<uint64_t> starts;
    for (size_t i = 0; i + 4 <= source.size(); ++i)
        if (ondrevo::LoadU32LE(source.data() + i) == 0x04034B50)
            starts.push_back(i);
    return starts;
}

uint8_t Marks(const std::vector<uint8_t>& source, uint64_t start, uint32_t viewLength, CZipNamesMemo* memo)
{
    CDataReader reader;
    reader.OpenMemory(source.data(), source.size());
    reader.SetView(start, viewLength, source.size());
    return CZipFile::GetNameMarks(reader, memo);
}

} // namespace

TEST(ZipNamesMemo, TypesFromEveryHeaderAsTheWalkOnItsOwnAndWalksEachMemberAboutOnce)
{
    // A package of aligned parts whose deciding names lie at its beginning, in its middle and at its
    // end, an unfinished archive that runs into it, and a plain one; the real LibreOffice workbook
    // (its members' sizes in descriptors) when the samples are here.
    std::vector<std::string> parts;
    for (int i = 0; i < 300; ++i)
        parts.push_back("ppt/slides/slide" + std::to_string(i) + ".xml");
    parts[0] = "xl/_rels/workbook.xml.rels";
    parts[150] = "ppt/_rels/presentation.xml.rels";
    parts[299] = "[Content_Types].xml";
    std::vector<uint8_t> source = AlignedArchive({"a.txt", "word/_rels/document.xml.rels"}, false);
    const std::vector<uint8_t> package = AlignedArchive(parts);
    source.insert(source.end(), package.begin(), package.end());
    const std::vector<uint8_t> plain = AlignedArchive(std::vector<std::string>(40, "plain.txt"));
    source.insert(source.end(), plain.begin(), plain.end());
    if (!TestDataDir().empty()) {
        const std::vector<uint8_t> workbook = ReadFileBytes(TestDataDir() / "formats" / "xls" / "date.xlsx");
        source.insert(source.end(), workbook.begin(), workbook.end());
    }
    source.resize(source.size() + 3000, 0);
    const std::vector<uint64_t> starts = HeaderStarts(source);
    ASSERT_GE(starts.size(), 342u);

    // Views to the source's end, then views that end within 10,000 bytes, as at the end of a volume
    // or of a raw pass's view, through the same memo and through a fresh one.
    struct Views
    {
        uint32_t length;
        bool freshMemo;
    };
    CZipNamesMemo shared;
    for (const Views views : {Views{0, true}, Views{10000, false}, Views{10000, true}, Views{0, false}}) {
        CZipNamesMemo fresh;
        CZipNamesMemo& memo = views.freshMemo ? fresh : shared;
        const uint64_t stepsBefore = memo.Steps();
        for (const uint64_t start : starts) {
            const uint32_t length =
                views.length ? views.length : static_cast<uint32_t>(source.size() - start);
            ASSERT_EQ(Marks(source, start, length, &memo), Marks(source, start, length, nullptr))
                << start << " in a view of " << length;
        }
        // Each walk goes at most to the first place another walk left in the next 4 KiB, and on
        // from where that one stopped.
        EXPECT_LE(memo.Steps() - stepsBefore, starts.size() * 12) << views.length;
    }

    // The types of the parts' places: the whole package from its first part, then fewer marks.
    CZipNamesMemo memo;
    const auto typeAt = [&](uint64_t start) {
        CDataReader reader;
        reader.OpenMemory(source.data(), source.size());
        reader.SetView(start, static_cast<uint32_t>(source.size() - start), source.size());
        return DetectFileType(reader, &memo);
    };
    EXPECT_EQ(typeAt(1024), DetectedType::Xlsx);
    EXPECT_EQ(typeAt(1024 + 512), DetectedType::Pptx);
    EXPECT_EQ(typeAt(1024 + 151 * 512), DetectedType::Zip); // [Content_Types].xml alone
    EXPECT_EQ(typeAt(0), DetectedType::Xlsx);               // the unfinished archive runs into the package
}
