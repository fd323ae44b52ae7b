// The archive window: members of ZIP (and Office packages), RAR and CAB as list rows.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include "support/ui/WindowPicture.h"

#include "formats/archives/ZipFile.h"

#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/windows/ArchiveListing.h"
#include "ui/main/preview/windows/PreviewWindowArchives.h"

using preview_fixtures::FormatFixture;
using preview_fixtures::PageWith;
using preview_fixtures::ReadBytes;

namespace {

// A ZIP of stored members named by raw bytes, flags as given (bit 11: UTF-8 names).
std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, uint16_t>>& members)
{
    // The bytes are local file headers, each followed by its data, one after another. Nothing is
    // written after the last member.
    std::vector<uint8_t> zip;
    // ZIP fields are little-endian, so the low byte goes first.
    auto put16 = [&](uint16_t v) { zip.insert(zip.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    // The comma operator orders the two halves, so the low 16 bits are written before the high
    // ones.
    auto put32 = [&](uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); };
    for (const auto& [name, flags] : members) {
        // This is the ZIP local file header signature. The fields that follow are the version
        // needed (10), the flags, and the method (0, stored).
        put32(0x04034B50);
        put16(10);
        put16(flags);
        put16(0);
        put16(0x6000); // 12:00
        put16(0x3B5B); // 2009-10-27
        // After the CRC field come the compressed and uncompressed sizes, both 3, which match the
        // three data bytes written after the name.
        put32(0);
        put32(3);
        put32(3);
        // The name length is cut to 16 bits. The 10005-byte names in a later test still fit.
        put16(static_cast<uint16_t>(name.size()));
        put16(0);
        zip.insert(zip.end(), name.begin(), name.end());
        zip.insert(zip.end(), {'a', 'b', 'c'});
    }
    return zip;
}

// The row names, in the order ListArchive gives its rows.
std::vector<std::wstring> Names(const ArchiveListing& listing)
{
    std::vector<std::wstring> names;
    for (const ArchiveRow& row : listing.Rows)
        names.push_back(row.Name);
    return names;
}

TEST(ArchiveListing, ZipNamesFoldersAndCodePage)
{
    // Byte 0x82 is é in CP437. The flagged member's two UTF-8 bytes for é come out as two CP437
    // characters, not one é. The empty name tests the rule that a member without a name gets no
    // row.
    const std::vector<uint8_t> zip = Zip({{"caf\x82.txt", 0}, {"caf\xC3\xA9", 0x800}, {"dir/", 0}, {"", 0}});
    const ArchiveListing listing = ListArchive(zip.data(), zip.size(), L"ZIP");
    ASSERT_EQ(listing.Result, 0);
    // CP437 whatever the flag says; the member without a name gets no row.
    EXPECT_EQ(Names(listing), (std::vector<std::wstring>{L"caf\u00E9.txt", L"caf\u251C\u2310", L"dir/"}));
    // A file row has three columns. The 3-byte member shows "1 KB", so a size under a kilobyte
    // does not show as 0 KB.
    EXPECT_EQ(listing.Rows[0].Columns.size(), 3u);
    EXPECT_EQ(listing.Rows[0].Columns[0], L"1 KB");
    // The name ending in a slash is what makes the row a folder.
    EXPECT_TRUE(listing.Rows[2].IsFolder);
    EXPECT_TRUE(listing.Rows[2].Columns.empty()) << "a folder row shows only its name";
}

TEST(ArchiveListing, LongZipNamesShowTheirBeginningAndKeepTheirKind)
{
    // These names are longer than kMostNameBytes. Only the folder keeps its slash at the end, so
    // its kind must come from the full name, not the shortened one.
    const std::string folder = std::string(10004, 'd') + "/";
    const std::vector<uint8_t> zip = Zip({{folder, 0}, {std::string(10005, 'f'), 0}, {"next.txt", 0}});
    // The lower-case "zip" is accepted just as "ZIP" was in the test above.
    const ArchiveListing listing = ListArchive(zip.data(), zip.size(), L"zip");
    ASSERT_EQ(listing.Result, 0);
    ASSERT_EQ(listing.Rows.size(), 3u);
    EXPECT_EQ(listing.Rows[0].Name, std::wstring(CZipFile::kMostNameBytes, L'd'));
    EXPECT_TRUE(listing.Rows[0].IsFolder);
    EXPECT_EQ(listing.Rows[1].Name, std::wstring(CZipFile::kMostNameBytes, L'f'));
    EXPECT_FALSE(listing.Rows[1].IsFolder);
    // The third member is found and read correctly, so the reader moves past each long name by its
    // full length.
    EXPECT_EQ(listing.Rows[2].Name, L"next.txt");
}

// The results are -1 for an extension not listed, -3 for data the reader refuses, and -4 for an
// archive that reads but has no members.
TEST(ArchiveListing, ResultsForForeignRefusedAndEmptyArchives)
{
    const std::vector<uint8_t> zip = FormatFixture("samples/note.zip");
    EXPECT_EQ(ListArchive(zip.data(), zip.size(), L"7z").Result, -1);
    EXPECT_EQ(ListArchive(zip.data(), zip.size(), L"rar").Result, -3);
    EXPECT_EQ(ListArchive(zip.data(), zip.size(), L"cab").Result, -3);
    // A null pointer of size 0 is refused as data (-3), not treated as an empty archive.
    EXPECT_EQ(ListArchive(nullptr, 0, L"zip").Result, -3);
    // A RAR of its marker and main header only has no members.
    const std::vector<uint8_t> rar = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0x00, 0x00, 0x73,
                                      0x00, 0x00, 0x0D, 0x00, 0,    0,    0,    0,    0,    0};
    EXPECT_EQ(ListArchive(rar.data(), rar.size(), L"rar").Result, -4);
}

TEST(ArchiveWindow, ListsMembersWithTheirColumns)
{
    // A docx is listed as a ZIP, which is why its parts such as word/document.xml appear as rows.
    PageWith docx(PreviewKind::Archives, FormatFixture("samples/document.docx"), L"docx");
    ASSERT_EQ(docx.result, 0);
    QTableWidget* list = docx.As<CPreviewWindowArchives>()->List();
    // ZIP-family listings have four columns, and column 2 is the compressed size. CAB listings
    // below have three, with Modified in column 2.
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "File Name");
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Compressed Size");
    bool documentPart = false;
    // All rows are searched, so the test does not depend on the order of the members.
    for (int row = 0; row < list->rowCount(); ++row)
        documentPart = documentPart || list->item(row, 0)->text() == "word/document.xml";
    EXPECT_TRUE(documentPart);

    PageWith cab(PreviewKind::Archives, FormatFixture("samples/note.cab"), L"cab");
    ASSERT_EQ(cab.result, 0);
    QTableWidget* cabList = cab.As<CPreviewWindowArchives>()->List();
    ASSERT_EQ(cabList->columnCount(), 3);
    EXPECT_EQ(cabList->horizontalHeaderItem(2)->text(), "Modified");
    EXPECT_GT(cabList->rowCount(), 0);
}

TEST(ArchiveWindow, TheNameColumnFitsTheLongestName)
{
    // The name is long enough that it would be cut off if the column were sized by the header text
    // or a fixed width.
    const std::string longName =
        "Holiday 2024/Sunset over the hills near the old lighthouse, evening light.jpg";
    PageWith zip(PreviewKind::Archives, Zip({{"a.txt", 0}, {longName, 0}}), L"zip");
    ASSERT_EQ(zip.result, 0);
    QTableWidget* list = zip.As<CPreviewWindowArchives>()->List();
    ASSERT_EQ(list->item(1, 0)->text().toStdString(), longName);
    // The name and its icon fit: nothing is cut off.
    const int icon = list->style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The width needed is the text's horizontal advance in the list's font plus the small icon
    // size drawn beside it.
    EXPECT_GE(list->columnWidth(0), list->fontMetrics().horizontalAdvance(list->item(1, 0)->text()) + icon);
    // A picture of the window is kept for inspection, and a non-empty path shows it was written.
    EXPECT_FALSE(SaveWindowPicture(zip.page, "archive-preview-long-names").empty());
}

TEST(ArchiveWindow, RefusedDataLeavesThePageEmpty)
{
    // One hundred bytes of value 7 are refused (-3). The page then has no child widgets, so no
    // empty list is left behind.
    PageWith shown(PreviewKind::Archives, std::vector<uint8_t>(100, 7), L"zip");
    EXPECT_EQ(shown.result, -3);
    EXPECT_EQ(shown.Children(), 0);
}

TEST(ArchiveWindow, RealCabinetsAndRarArchives)
{
    // This test reads real archives from the test data directory.
    ONDREVO_REQUIRE_TESTDATA();
    const auto formats = ondrevo::test::TestDataDir() / "formats";
    const std::vector<uint8_t> cab = ReadBytes(formats / "cab" / "normal_2files_1folder.cab");
    const ArchiveListing cabinet = ListArchive(cab.data(), cab.size(), L"cab");
    ASSERT_EQ(cabinet.Result, 0);
    EXPECT_EQ(Names(cabinet), (std::vector<std::wstring>{L"hello.c", L"welcome.c"}));
    // The first cabinet member shows "1 KB" in its first column, like the small ZIP member above.
    EXPECT_EQ(cabinet.Rows[0].Columns[0], L"1 KB");
    // A bad signature and truncated cabinets all give -3, the same result as data that is not a
    // cabinet at all.
    for (const char* damaged : {"bad_signature.cab", "partial_shortfile1.cab", "partial_nofiles.cab"}) {
        const std::vector<uint8_t> bytes = ReadBytes(formats / "cab" / damaged);
        EXPECT_EQ(ListArchive(bytes.data(), bytes.size(), L"cab").Result, -3) << damaged;
    }
    const std::vector<uint8_t> subdirs = ReadBytes(formats / "rar" / "rar3-subdirs.rar");
    const ArchiveListing rar = ListArchive(subdirs.data(), subdirs.size(), L"rar");
    ASSERT_EQ(rar.Result, 0);
    bool folderRow = false;
    for (const ArchiveRow& row : rar.Rows)
        folderRow = folderRow || (row.IsFolder && row.Columns.empty());
    EXPECT_TRUE(folderRow);
    const std::vector<uint8_t> rar5 = ReadBytes(formats / "rar" / "rar5-subdirs.rar");
    // The RAR5 archive is refused with -3, like the damaged cabinets.
    EXPECT_EQ(ListArchive(rar5.data(), rar5.size(), L"rar").Result, -3);
}

} // namespace
