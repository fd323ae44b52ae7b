// The large parts of workbooks: shared-string tables read as a stream, kept only for the cells that
// name them, each string cut to what a cell shows; sheets listing a bounded number of cells. The
// large workbooks come from tests/fixtures/formats/make-large-workbooks.py; the small packages are
// zipped here.
#include "FormatFixtures.h"
#include "formats/office/Spreadsheet.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace ondrevo::test;

namespace {

std::filesystem::path LargeWorkbook(const char* name)
{
    return FixtureScriptFolder("make-large-workbooks.py", "large-workbooks") / name;
}

// The texts of column A's cells by row, as the table preview asks for them.
std::map<int, std::wstring> ColumnA(CSpreadsheet& book)
{
    std::map<int, std::wstring> texts;
    const Worksheet& sheet = *book.Worksheets.at(0);
    for (const RecordRef& record : sheet.CellRecords) {
        SheetCellOutput out;
        book.GetRowCells(sheet, &record, nullptr, &out);
        for (const SheetCell& cell : out.Cells)
            if (cell.Column == 0)
                texts[cell.Row] = *cell.Text;
    }
    return texts;
}

std::wstring Letters(size_t count)
{
    std::wstring text;
    for (size_t i = 0; i < count; ++i)
        text.push_back(static_cast<wchar_t>(L'a' + i % 26));
    return text;
}

// A one-sheet package with the given shared-string part (none when empty) and sheet data.
std::vector<uint8_t> Package(const std::string& sharedStrings, const std::string& sheetData)
{
    const auto path = BuildScratchDir() / "string-table-package.xlsx";
    std::filesystem::create_directories(path.parent_path());
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    auto add = [&](const char* name, const std::string& text) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size()));
        zipCloseFileInZip(zip);
    };
    add("xl/workbook.xml",
        "<workbook><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    add("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>");
    add("xl/styles.xml", "<styleSheet><fonts><font/></fonts><cellXfs><xf/></cellXfs></styleSheet>");
    if (!sharedStrings.empty())
        add("xl/sharedStrings.xml", sharedStrings);
    zipClose(zip, nullptr);
    std::vector<uint8_t> data = ReadFileBytes(path);
    std::filesystem::remove(path);
    return data;
}

std::string SharedCells(int count)
{
    std::string cells;
    for (int i = 0; i < count; ++i)
        cells +=
            "<row><c r=\"A" + std::to_string(i + 1) + "\" t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
    return cells;
}

} // namespace

TEST(SpreadsheetLargeParts, LargeTablesShowTheirCellsAndKeepOnlyTheNamedStrings)
{
    // Each table once became a string per entry (or one string of every run) before a cell was
    // shown; 3.7 M entries took GiB and showed nothing.
    struct Case
    {
        const char* file;
        std::map<int, std::wstring> cells;     // column A by row
        std::vector<std::wstring> keptStrings; // in table order
    };
    const std::wstring runs = Letters(CSpreadsheet::kMaxCellText);
    const std::vector<Case> cases = {
        // 100,000 strings named by strings 0, 1, the last and one past the table.
        {"xlsx-many-strings.xlsx", {{0, L"a"}, {1, L"b"}, {2, L"d"}, {3, L""}}, {L"a", L"b", L"d"}},
        {"xls-many-strings.xls", {{0, L"a"}, {1, L"b"}, {2, L"f"}, {3, L""}}, {L"a", L"b", L"f"}},
        // One string of 10,000 one-letter runs, then "after".
        {"xlsx-rich-runs.xlsx", {{0, runs}, {1, L"after"}}, {runs, L"after"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> data = ReadFileBytes(LargeWorkbook(c.file));
        ASSERT_FALSE(data.empty());
        CSpreadsheet book;
        ASSERT_EQ(book.Load(data.data(), data.size()), 0);
        ASSERT_EQ(book.Worksheets.size(), 1u);
        EXPECT_EQ(ColumnA(book), c.cells);
        std::vector<std::wstring> kept;
        for (const SharedText& text : book.SharedStrings)
            kept.push_back(*text);
        EXPECT_EQ(kept, c.keptStrings);
    }
}

TEST(SpreadsheetLargeParts, SharedStringPartsReadAsTheyAlwaysWere)
{
    const std::string e5000 = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "\xC3\xA9"; // U+00E9, two bytes in UTF-8
        return text;
    }();
    struct Case
    {
        const char* what;
        std::string sharedStrings;
        std::string sheetData;
        int result;
        std::map<int, std::wstring> cells; // column A by row
    };
    const std::vector<Case> cases = {
        {"plain and rich strings",
         "<sst><si><t>plain</t></si><si><r><rPr/><t>ab</t></r><r><t xml:space=\"preserve\"> c </t></r>"
         "<rPh><t>phonetic</t></rPh></si><si><r><t>run</t></r><t>direct</t></si><si><t><b/>late</t></si>"
         "<si/></sst>",
         SharedCells(6),
         0,
         {{0, L"plain"}, {1, L"ab c "}, {2, L"direct"}, {3, L""}, {4, L""}, {5, L""}}},
        {"a value's white space collapsed, as the other parts'",
         "",
         "<row><c r=\"A1\"><v>  12 </v></c><c r=\"A2\" t=\"str\"><v> two \n words </v></c></row>",
         0,
         {{0, L"12"}, {1, L"two words"}}},
        {"a string cut to what a cell shows, whole characters",
         "<sst><si><t>" + e5000 + "</t></si></sst>",
         SharedCells(1),
         0,
         {{0, std::wstring(CSpreadsheet::kMaxCellText, L'\u00E9')}}},
        {"root not sst", "<table><si><t>a</t></si></table>", SharedCells(1), -7, {}},
        {"no strings", "<sst/>", SharedCells(1), -8, {}},
        {"damaged before a named string",
         "<sst><si><t>a</t></si><si><t>b</t><si></sst>",
         SharedCells(3),
         -7,
         {}},
        // What follows the last named string is never read.
        {"damaged after the named strings",
         "<sst><si><t>a</t></si><si><t>b</t><si></sst>",
         SharedCells(1),
         0,
         {{0, L"a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> data = Package(c.sharedStrings, c.sheetData);
        CSpreadsheet book;
        ASSERT_EQ(book.Load(data.data(), data.size()), c.result);
        if (c.result == 0) {
            EXPECT_EQ(ColumnA(book), c.cells);
        }
    }
}

TEST(SpreadsheetLargeParts, ASheetListsAtMostItsCellCapAndReadsOnToItsLinks)
{
    // 1,048,586 cells at A1, then B2 and a link on B2: every cell was once listed with its own text,
    // after a tree of the whole part had been built.
    const std::vector<uint8_t> data = ReadFileBytes(LargeWorkbook("xlsx-many-cells.xlsx"));
    ASSERT_FALSE(data.empty());
    CSpreadsheet book;
    ASSERT_EQ(book.Load(data.data(), data.size()), 0);
    const Worksheet& sheet = *book.Worksheets.at(0);
    EXPECT_EQ(sheet.CellRecords.size(), CSpreadsheet::kMaxSheetCells);
    EXPECT_EQ(sheet.XlsxCells.size(), CSpreadsheet::kMaxSheetCells);
    EXPECT_EQ(sheet.RowCount, 1u);
    EXPECT_EQ(sheet.ColumnCount, 1u);
    ASSERT_EQ(sheet.Hyperlinks.size(), 1u);
    EXPECT_EQ(*sheet.Hyperlinks[0].Text, L"http://example.com/");
    EXPECT_EQ(sheet.Hyperlinks[0].FirstColumn, 1);
}

TEST(SpreadsheetLargeParts, StylesAndSheetListsKeepWhatCellsCanName)
{
    // 70,000 fonts and cell formats, and 5,000 sheets naming one part: every one was kept, after a
    // tree of the whole part had been built. A cell names a format, and a format a font, by a
    // 16-bit index, so the first 65,536 are all that can be shown.
    CSpreadsheet book;
    const std::vector<uint8_t> styles = ReadFileBytes(LargeWorkbook("xlsx-many-styles.xlsx"));
    ASSERT_EQ(book.Load(styles.data(), styles.size()), 0);
    EXPECT_EQ(book.Fonts.size(), 0x10000u);
    EXPECT_EQ(book.XfEntries.size(), 0x10000u);
    const Worksheet& sheet = *book.Worksheets.at(0);
    SheetCellOutput out;
    ASSERT_EQ(book.GetRowCells(sheet, &sheet.CellRecords.at(0), nullptr, &out), 0);
    ASSERT_EQ(out.Cells.size(), 1u);
    EXPECT_EQ(out.Cells[0].FontWeight, 700);
    EXPECT_EQ(out.Cells[0].VAlign, 1);

    const std::vector<uint8_t> sheets = ReadFileBytes(LargeWorkbook("xlsx-many-sheets.xlsx"));
    ASSERT_EQ(book.Load(sheets.data(), sheets.size()), 0);
    ASSERT_EQ(book.Worksheets.size(), CSpreadsheet::kMaxSheets);
    EXPECT_EQ(book.Worksheets.back()->Name, L"Again");
    EXPECT_EQ(book.Worksheets.back()->CellRecords.size(), 1u);
}

TEST(SpreadsheetLargeParts, SheetsNamingOnePartReadItOnlyUpToATotal)
{
    // Three sheets naming one part of 60 MiB (A1, white space, A2): the third reads what is left of
    // the total, so it lists A1 only. Each once read the whole part again.
    static_assert(CSpreadsheet::kMaxSheetBytes < 3 * (uint64_t{60} << 20));
    const std::vector<uint8_t> data = ReadFileBytes(LargeWorkbook("xlsx-sheets-read-again.xlsx"));
    CSpreadsheet book;
    ASSERT_EQ(book.Load(data.data(), data.size()), 0);
    ASSERT_EQ(book.Worksheets.size(), 3u);
    EXPECT_EQ(book.Worksheets[0]->CellRecords.size(), 2u);
    EXPECT_EQ(book.Worksheets[1]->CellRecords.size(), 2u);
    EXPECT_EQ(book.Worksheets[2]->CellRecords.size(), 1u);
}
