// Office documents as other producers write them: the same content under other namespace
// spellings, runs inside links, insertions, smart tags and content controls, inline-string cells,
// parts larger than what is read of them, and binary workbooks of more sheets than are listed. The
// files come from tests/fixtures/formats/make-office-producers.py.
#include "FormatFixtures.h"
#include "formats/office/DocumentText.h"
#include "formats/office/Spreadsheet.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace ondrevo::test;

namespace {

std::vector<uint8_t> Produced(const std::string& name)
{
    const std::vector<uint8_t> data =
        ReadFileBytes(FixtureScriptFolder("make-office-producers.py", "office-producers") / name);
    EXPECT_FALSE(data.empty()) << name;
    return data;
}

struct ShownCell
{
    std::wstring Text;
    uint16_t Weight = 0xFFFF;
};

// The cells of the first sheet by reference ("A1"), as the table preview asks for them.
std::map<std::string, ShownCell> Cells(CSpreadsheet& book)
{
    std::map<std::string, ShownCell> cells;
    if (book.Worksheets.empty())
        return cells;
    const Worksheet& sheet = *book.Worksheets[0];
    for (const RecordRef& record : sheet.CellRecords) {
        SheetCellOutput out;
        book.GetRowCells(sheet, &record, nullptr, &out);
        for (const SheetCell& cell : out.Cells)
            cells[std::string(1, static_cast<char>('A' + cell.Column)) + std::to_string(cell.Row + 1)] = {
                *cell.Text, cell.FontWeight};
    }
    return cells;
}

TEST(OfficeProducers, DocumentsReadAlikeUnderEveryNamespaceSpelling)
{
    // Runs inside a link, an insertion, nested smart tags, a content control's content and a simple
    // field are the paragraph's text; deleted text, a content control's properties and the table
    // are not.
    const std::u16string expected = u"Hello world again!\rcontrol 7\rend\r";
    for (const char* spelling : {"w", "default", "ns0", "strict"}) {
        const std::vector<uint8_t> data = Produced(std::string("docx-") + spelling + ".docx");
        CDocumentText doc;
        ASSERT_EQ(doc.Open(data.data(), data.size()), 0) << spelling;
        EXPECT_EQ(doc.DocxText, expected) << spelling;
    }
    // The same names in a namespace of their own are not a Word document.
    const std::vector<uint8_t> foreign = Produced("docx-foreign.docx");
    CDocumentText doc;
    EXPECT_EQ(doc.Open(foreign.data(), foreign.size()), -3);
}

TEST(OfficeProducers, WorkbooksReadAlikeUnderEveryNamespaceSpelling)
{
    for (const char* spelling : {"plain", "x", "s", "strict"}) {
        SCOPED_TRACE(spelling);
        const std::vector<uint8_t> data = Produced(std::string("xlsx-") + spelling + ".xlsx");
        CSpreadsheet book;
        ASSERT_EQ(book.Load(data.data(), data.size()), 0);
        ASSERT_EQ(book.Worksheets.size(), 1u);
        EXPECT_EQ(book.Worksheets[0]->Name, L"Data");
        std::map<std::string, ShownCell> cells = Cells(book);
        EXPECT_EQ(cells["A1"].Text, L"alpha");
        EXPECT_EQ(cells["B1"].Text, L"42");
        EXPECT_EQ(cells["A2"].Text, L"inline"); // an inline string of two rich runs
        EXPECT_EQ(cells["B2"].Text, L"plain inline");
        EXPECT_EQ(cells["B2"].Weight, 700); // style 1 names the bold font
        ASSERT_EQ(book.Worksheets[0]->Hyperlinks.size(), 1u);
        EXPECT_EQ(*book.Worksheets[0]->Hyperlinks[0].Text, L"http://example.com/");
    }
    // A sheet part whose names are in a namespace of their own is no worksheet: it shows no cells.
    const std::vector<uint8_t> foreign = Produced("xlsx-foreign.xlsx");
    CSpreadsheet book;
    ASSERT_EQ(book.Load(foreign.data(), foreign.size()), 0);
    ASSERT_EQ(book.Worksheets.size(), 1u);
    EXPECT_TRUE(book.Worksheets[0]->CellRecords.empty());
}

TEST(OfficeProducers, PartsLargerThanWhatIsReadShowTheirBeginning)
{
    // Each part holds its first content, then more white space than is read of a part, then more
    // content: what the beginning holds is shown, and the part is no longer refused for its size.
    const std::vector<uint8_t> document = Produced("docx-past-cap.docx");
    CDocumentText doc;
    ASSERT_EQ(doc.Open(document.data(), document.size()), 0);
    EXPECT_EQ(doc.DocxText, u"first\r");

    const std::vector<uint8_t> workbook = Produced("xlsx-parts-past-cap.xlsx");
    CSpreadsheet book;
    ASSERT_EQ(book.Load(workbook.data(), workbook.size()), 0);
    std::map<std::string, ShownCell> cells = Cells(book);
    EXPECT_EQ(cells.size(), 2u); // A3 lies past what is read of the sheet
    EXPECT_EQ(cells["A1"].Text, L"zero");
    EXPECT_EQ(cells["A2"].Text, L""); // its string lies past what is read of the table
    ASSERT_EQ(book.Fonts.size(), 1u);
    EXPECT_EQ(book.Fonts[0].Weight, 700);
}

TEST(OfficeProducers, ABinaryWorkbookListsNoMoreSheetsThanAnXlsxOne)
{
    const std::vector<uint8_t> data = Produced("xls-sheets-2000.xls");
    CSpreadsheet book;
    ASSERT_EQ(book.Load(data.data(), data.size()), 0);
    ASSERT_EQ(book.Worksheets.size(), CSpreadsheet::kMaxSheets);
    const Worksheet& last = *book.Worksheets.back();
    EXPECT_EQ(last.Name, L"S1024");
    ASSERT_EQ(last.CellRecords.size(), 1u);
    SheetCellOutput out;
    ASSERT_EQ(book.GetRowCells(last, &last.CellRecords[0], nullptr, &out), 0);
    ASSERT_EQ(out.Cells.size(), 1u);
    EXPECT_EQ(*out.Cells[0].Text, L"1024");
}

} // namespace
