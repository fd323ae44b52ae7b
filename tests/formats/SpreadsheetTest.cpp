#include "formats/office/Spreadsheet.h"

#include "formats/archives/ZipPartReader.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path Fixture(const char* name)
{
    return ondrevo::test::SourceDir() / "tests/fixtures/formats/documents" / name;
}

std::vector<std::wstring> Texts(const std::vector<SharedText>& shared)
{
    std::vector<std::wstring> texts;
    for (const SharedText& text : shared)
        texts.push_back(*text);
    return texts;
}

// Every cell of the sheet by (row, column), as the table preview asks for them.
std::map<std::pair<int, int>, SheetCell> CellsOf(CSpreadsheet& book, const Worksheet& sheet)
{
    std::map<std::pair<int, int>, SheetCell> cells;
    for (size_t i = 0; i < sheet.CellRecords.size(); ++i) {
        SheetCellOutput out;
        const RecordRef* next = i + 1 < sheet.CellRecords.size() ? &sheet.CellRecords[i + 1] : nullptr;
        book.GetRowCells(sheet, &sheet.CellRecords[i], next, &out);
        for (SheetCell& cell : out.Cells)
            cells[{cell.Row, cell.Column}] = cell;
    }
    return cells;
}

struct ExpectedCell
{
    int row, column;
    std::wstring text;
    uint16_t hAlign;
};

void ExpectCells(const std::map<std::pair<int, int>, SheetCell>& cells,
                 const std::vector<ExpectedCell>& expected)
{
    for (const ExpectedCell& c : expected) {
        const auto found = cells.find({c.row, c.column});
        ASSERT_NE(found, cells.end()) << c.row << "," << c.column;
        EXPECT_EQ(*found->second.Text, c.text) << c.row << "," << c.column;
        EXPECT_EQ(found->second.HAlign, c.hAlign) << c.row << "," << c.column;
    }
}

int Load(CSpreadsheet& book, const std::filesystem::path& path)
{
    const Bytes data = ReadFile(path);
    return book.Load(data.data(), data.size());
}

// Nothing of a workbook is listed: what a refused load leaves.
void ExpectNothingListed(const CSpreadsheet& book, const std::string& what)
{
    EXPECT_TRUE(book.Worksheets.empty()) << what;
    EXPECT_TRUE(book.SharedStrings.empty()) << what;
    EXPECT_TRUE(book.Fonts.empty()) << what;
    EXPECT_TRUE(book.XfEntries.empty()) << what;
    EXPECT_TRUE(book.XfRecords.empty()) << what;
    EXPECT_TRUE(book.Records().empty()) << what;
    EXPECT_EQ(book.Version, VersionUnknown) << what;
}

} // namespace

TEST(Spreadsheet, ListsTheWorksheetsOfABinaryWorkbook)
{
    CSpreadsheet book;
    ASSERT_EQ(Load(book, Fixture("records.xls")), 0);
    EXPECT_EQ(book.Version, VersionBiff8);
    // The chart is not listed; a worksheet without an INDEX record is not listed either, and the
    // next one takes the next unused name; one beyond the names is "Unknown".
    ASSERT_EQ(book.Worksheets.size(), 4u);
    EXPECT_EQ(book.Worksheets[0]->Name, L"Data");
    EXPECT_EQ(book.Worksheets[1]->Name, L"Second");
    EXPECT_EQ(book.Worksheets[2]->Name, L"Third");
    EXPECT_EQ(book.Worksheets[3]->Name, L"Unknown");
    EXPECT_EQ(book.Worksheets[0]->RowCount, 12u);
    EXPECT_EQ(book.Worksheets[1]->RowCount, 4095u);
    EXPECT_EQ(book.Worksheets[0]->ColumnCount, 9u);

    const Worksheet& data = *book.Worksheets[0];
    ASSERT_EQ(data.ColumnInfos.size(), 1u);
    EXPECT_EQ(data.ColumnInfos[0].LastColumn, 1);
    EXPECT_EQ(data.ColumnInfos[0].Width, 3000);
    EXPECT_EQ(data.ColumnInfos[0].Hidden, 1);
    // Links of one cell only, with or without a display name before the address.
    ASSERT_EQ(data.Hyperlinks.size(), 2u);
    EXPECT_EQ(*data.Hyperlinks[0].Text, L"http://example.com/a");
    EXPECT_EQ(*data.Hyperlinks[1].Text, L"http://b.example/");
    EXPECT_EQ(data.Hyperlinks[1].FirstColumn, 1);
}

TEST(Spreadsheet, JoinsSharedStringsAcrossContinueRecords)
{
    CSpreadsheet book;
    ASSERT_EQ(Load(book, Fixture("records.xls")), 0);
    const std::vector<std::wstring> expected = {
        L"alpha", L"", L"gamma", L"\u20ACuro", std::wstring(256, L'x'), L"after", L"rich", L"last"};
    EXPECT_EQ(Texts(book.SharedStrings), expected);
}

TEST(Spreadsheet, TurnsBinaryRecordsIntoCells)
{
    CSpreadsheet book;
    ASSERT_EQ(Load(book, Fixture("records.xls")), 0);
    auto cells = CellsOf(book, *book.Worksheets[0]);
    auto at = [&](int row, int column) -> SheetCell& { return cells[{row, column}]; };
    ExpectCells(cells,
                {
                    {0, 0, L"3", 3},
                    {0, 1, L"3.500000", 3},
                    {1, 0, L"12.340000", 3}, // RK integer 1234, divided by 100
                    {1, 1, L"2.500000", 3},  // RK holding the high half of a double
                    {2, 0, L"1", 3},
                    {2, 2, L"3", 3}, // MULRK
                    {3, 0, L"formula text", 3},
                    {3, 1, L"True", 3},
                    {3, 2, L"Error (7)", 3},
                    {3, 3, L"42", 3},
                    {4, 0, L"alpha", 0},
                    {4, 1, L"", 0},
                    {4, 3, L"\u20ACuro", 0},
                    {4, 5, L"after", 0}, // the empty string and the split ones keep the indices after them
                    {4, 7, L"last", 0},
                    {4, 8, L"", 0}, // an index past the table
                    {5, 0, L"plain label", 0},
                    {6, 0, L"01/01/08 18:00", 3}, // 39448.75 in format 22
                    {6, 1, L"10", 3},             // a date before 1970 stays a number
                    {7, 4, L"centred", 2},
                });
    EXPECT_EQ(at(7, 4).VAlign, 2);
    for (const auto& [position, cell] : cells)
        EXPECT_LE(position.first, 4095) << "a cell beyond row 4095 is listed";

    // Fonts: index 1 is the list's second, 5 the list's fifth (binary workbooks have no font 4);
    // 4 and indices past the list keep the defaults.
    EXPECT_EQ(at(7, 0).FontWeight, 700);
    EXPECT_EQ(at(7, 0).FontHeight, -12);
    EXPECT_EQ(at(7, 1).Italic, 1);
    EXPECT_EQ(at(7, 1).Underline, 1);
    EXPECT_EQ(at(7, 1).FontHeight, -14);
    EXPECT_EQ(at(7, 2).FontHeight, -1);
    EXPECT_EQ(at(7, 3).FontWeight, 0xFFFF);
    EXPECT_EQ(book.Fonts[0].Height, -10); // 200 twips
    EXPECT_EQ(book.Fonts[4].Name, L"Italic");
    // A file's own text for a date format never becomes the strftime pattern.
    EXPECT_EQ(book.NumberFormats[165], L"%m/%d/%y %I:%M %p");
    EXPECT_EQ(book.NumberFormats[200], L"0.00");
}

TEST(Spreadsheet, GetRowCellsRefusesWhatHoldsNoValue)
{
    CSpreadsheet book;
    ASSERT_EQ(Load(book, Fixture("records.xls")), 0);
    const Worksheet& sheet = *book.Worksheets[0];
    SheetCellOutput out;
    EXPECT_EQ(book.GetRowCells(sheet, nullptr, nullptr, &out), -1);
    EXPECT_EQ(book.GetRowCells(sheet, &sheet.CellRecords[0], nullptr, nullptr), -1);
    const RecordRef blank = *std::find_if(sheet.CellRecords.begin(), sheet.CellRecords.end(),
                                          [](const RecordRef& r) { return r.Id == 0x0201; });
    EXPECT_EQ(book.GetRowCells(sheet, &blank, nullptr, &out), -2);
    EXPECT_TRUE(out.Cells.empty());

    ASSERT_EQ(book.GetRowCells(sheet, &sheet.CellRecords[0], nullptr, &out), 0);
    ASSERT_EQ(out.Cells.size(), 1u);
    EXPECT_EQ(out.FirstRow, 0);
    EXPECT_EQ(out.LastColumn, 0);
}

TEST(Spreadsheet, RefusesWhatIsNotABinaryWorkbook)
{
    CSpreadsheet book;
    EXPECT_EQ(book.Load(nullptr, 10), -2);
    const Bytes junk(1000, 0x41);
    EXPECT_EQ(book.Load(junk.data(), 0), -2);
    EXPECT_EQ(book.Load(junk.data(), junk.size()), -4);
    EXPECT_EQ(Load(book, Fixture("book-stream.xls")), -5); // BIFF5 keeps its records in "Book"
    EXPECT_EQ(Load(book, Fixture("pieces.doc")), -5);
    EXPECT_TRUE(book.Worksheets.empty());
}

TEST(Spreadsheet, ReadsAnXlsxPackage)
{
    CSpreadsheet book;
    ASSERT_EQ(Load(book, Fixture("cells.xlsx")), 0);
    EXPECT_EQ(book.Version, VersionXlsx);
    // The chart sheet is not listed; an absolute target is a path from the package's root.
    ASSERT_EQ(book.Worksheets.size(), 2u);
    EXPECT_EQ(book.Worksheets[0]->Name, L"First");
    EXPECT_EQ(book.Worksheets[1]->PartPath, L"xl/worksheets/sheet2.xml");
    EXPECT_EQ(Texts(book.SharedStrings), (std::vector<std::wstring>{L"first", L"", L"rich ", L"\u00FCber"}));

    const Worksheet& sheet = *book.Worksheets[0];
    EXPECT_EQ(sheet.RowCount, 3u);      // the cell at row 70000 is not listed
    EXPECT_EQ(sheet.ColumnCount, 703u); // AAA
    ASSERT_EQ(sheet.ColumnInfos.size(), 1u);
    EXPECT_EQ(sheet.ColumnInfos[0].Width, 3200);
    EXPECT_EQ(sheet.ColumnInfos[0].Hidden, 1);
    ASSERT_EQ(sheet.Hyperlinks.size(), 1u);
    EXPECT_EQ(*sheet.Hyperlinks[0].Text, L"http://example.com/x");

    auto cells = CellsOf(book, sheet);
    auto at = [&](int row, int column) -> SheetCell& { return cells[{row, column}]; };
    ExpectCells(cells, {
                           {0, 0, L"first", 0},
                           {0, 1, L"rich ", 0},
                           {0, 2, L"\u00FCber", 0},
                           {0, 3, L"", 0}, // the empty shared string
                           {0, 4, L"", 0}, // an index past the table
                           {1, 0, L"42", 3},
                           {1, 1, L"formula text", 3},   // t="str" shows its value text
                           {1, 2, L"01/01/08 18:00", 3}, // numFmtId 22 with applyNumberFormat
                           {1, 4, L"7", 3},              // numFmtId 22 without it
                           {1, 5, L"inline", 3},         // an inline string: the text of its "is"
                           {2, 702, L"3", 3},
                       });
    const SheetCell& styled = at(1, 3);
    EXPECT_EQ(*styled.Text, L"12.5");
    EXPECT_EQ(styled.FontHeight, -14);
    EXPECT_EQ(styled.FontWeight, 700);
    EXPECT_EQ(styled.Italic, 1);
    EXPECT_EQ(styled.Underline, 1);
    EXPECT_EQ(styled.TextColour, static_cast<int32_t>(0xFFFF0000));
    EXPECT_EQ(styled.VAlign, 0);

    ASSERT_EQ(book.Fonts.size(), 2u);
    EXPECT_EQ(book.Fonts[0].Name, L"Calibri");
    EXPECT_EQ(book.Fonts[0].Weight, 400);
    EXPECT_EQ(book.XfEntries.size(), 4u);
    EXPECT_EQ(book.XfEntries[2].Alignment, 0x02); // centre, top
}

TEST(Spreadsheet, RefusesIncompleteXlsxPackages)
{
    CSpreadsheet book;
    // Its sheets and strings are read before the missing styles part is found.
    EXPECT_EQ(Load(book, Fixture("no-styles.xlsx")), -9);
    ExpectNothingListed(book, "no-styles.xlsx");
    EXPECT_EQ(Load(book, Fixture("no-sheets.xlsx")), -4);
    EXPECT_EQ(Load(book, Fixture("two-paragraphs.docx")), -2);
    const Bytes zipHead = {0x50, 0x4B, 0x03, 0x04, 0, 0, 0, 0};
    EXPECT_EQ(book.Load(zipHead.data(), zipHead.size()), -2);
}

TEST(Spreadsheet, ALoadStartsAfresh)
{
    CSpreadsheet book;
    ASSERT_EQ(Load(book, Fixture("records.xls")), 0);
    ASSERT_EQ(Load(book, Fixture("cells.xlsx")), 0);
    EXPECT_EQ(book.Worksheets.size(), 2u);
    EXPECT_EQ(book.SharedStrings.size(), 4u);
    EXPECT_EQ(Load(book, Fixture("book-stream.xls")), -5);
    EXPECT_TRUE(book.Worksheets.empty());
    EXPECT_EQ(book.Version, VersionUnknown);
}

namespace {

// One CSV file as LibreOffice writes it: fields split by commas, quoted when they hold one.
std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    if (!field.empty() || !rows.back().empty())
        rows.back().push_back(field);
    return rows;
}

bool IsBoolean(const std::string& text)
{
    return text == "True" || text == "False" || text == "TRUE" || text == "FALSE";
}

int BooleanValue(const std::string& text)
{
    if (text == "True" || text == "TRUE" || text == "1")
        return 1;
    return text == "False" || text == "FALSE" || text == "0" ? 0 : -1;
}

bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) {
        // UTF-8, as the CSV files are written.
        const auto u = static_cast<uint32_t>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

} // namespace

TEST(Spreadsheet, RealWorkbooksAgreeWithLibreOffice)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto dir = ondrevo::test::TestDataDir() / "formats/xls";
    const auto expected = ondrevo::test::SourceDir() / "tests/fixtures/formats/libreoffice";
    const std::map<std::string, int> refused = {
        // BIFF5 keeps its records in a stream named "Book"; this writer also names the root entry
        // "R", which the compound-file reader refuses first.
        {"biff5_write.xls", -4},       {"capitalized_wbook_stream.xls", -5}, // "BOOK"
        {"too_small.xls", -4},         {"high_byte_string.xls", -2},         // empty in this copy
        {"rich_text_support.xls", -2},                                       // empty in this copy
    };
    int compared = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        const std::string name = item.path().filename().string();
        const std::string extension = item.path().extension().string().substr(1);
        CSpreadsheet book;
        const int result = Load(book, item.path());
        if (refused.count(name)) {
            EXPECT_EQ(result, refused.at(name)) << name;
            continue;
        }
        ASSERT_EQ(result, 0) << name;
        for (const auto& sheet : book.Worksheets) {
            const auto csv =
                expected / extension / (item.path().stem().string() + "-" + Narrow(sheet->Name) + ".csv");
            ASSERT_TRUE(std::filesystem::exists(csv)) << csv;
            const auto rows = ReadCsv(csv);
            for (const auto& [position, cell] : CellsOf(book, *sheet)) {
                if (cell.Text->empty())
                    continue;
                const auto [row, column] = position;
                ASSERT_LT(static_cast<size_t>(row), rows.size()) << name << " " << row;
                ASSERT_LT(static_cast<size_t>(column), rows[row].size())
                    << name << " " << row << "," << column;
                const std::string theirs = rows[row][column];
                const std::string ours = Narrow(*cell.Text);
                double a = 0, b = 0;
                if (ParseNumber(ours, a) && ParseNumber(theirs, b)) {
                    EXPECT_NEAR(a, b, 1e-6 * std::max(1.0, std::fabs(b)))
                        << name << " " << row << "," << column;
                } else if (theirs.find_first_of("-:/") != std::string::npos && !ParseNumber(theirs, b)) {
                    // A date or time: the preview shows the built-in patterns (and formats of its
                    // own indices as numbers), LibreOffice the file's own.
                } else if (IsBoolean(ours) || IsBoolean(theirs)) {
                    // Booleans: a formula's shows "True"/"False", an XLSX cell's its stored 1 or 0;
                    // LibreOffice writes TRUE/FALSE, or 1/0 for a formula of a binary workbook.
                    EXPECT_EQ(BooleanValue(ours), BooleanValue(theirs))
                        << name << " " << row << "," << column;
                } else {
                    EXPECT_EQ(ours, theirs) << name << " " << row << "," << column;
                }
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 150);
}

TEST(Spreadsheet, RealWorkbooksListTheirSheetsAndStrings)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto dir = ondrevo::test::TestDataDir() / "formats/xls";
    CSpreadsheet book;
    ASSERT_EQ(Load(book, dir / "sst_continue.xls"), 0);
    ASSERT_EQ(book.SharedStrings.size(), 136u);
    EXPECT_EQ(*book.SharedStrings.back(), L"New CONTINUE block");

    // The chart among the sheets is not listed, in either form.
    for (const char* file : {"any_sheets.xls", "any_sheets.xlsx"}) {
        ASSERT_EQ(Load(book, dir / file), 0) << file;
        std::vector<std::wstring> names;
        for (const auto& sheet : book.Worksheets)
            names.push_back(sheet->Name);
        EXPECT_EQ(names, (std::vector<std::wstring>{L"Visible", L"Hidden", L"VeryHidden"})) << file;
    }

    ASSERT_EQ(Load(book, dir / "date.xls"), 0);
    EXPECT_TRUE(book.Worksheets.empty()) << "no INDEX record, so no listed sheet";
}

TEST(Spreadsheet, DamagedWorkbooksEndInACode)
{
    // Cut and altered copies: every load ends with one of the codes of the path it took, a refused
    // load lists nothing, and every listed cell can be asked for.
    const std::vector<int> binaryCodes = {0, -2, -3, -4, -5, -6, -7, -8};
    const std::vector<int> xlsxCodes = {0, -2, -3, -4, -5, -7, -8, -9, -10, -11, -12, -13, -14};
    for (const char* file : {"records.xls", "cells.xlsx"}) {
        const Bytes whole = ReadFile(Fixture(file));
        for (size_t step = 0; step < 400; ++step) {
            Bytes copy = whole;
            if (step % 2 == 0)
                copy.resize(whole.size() * step / 400);
            else
                copy[(step * 7919) % copy.size()] ^= static_cast<uint8_t>(step * 31 + 1);
            const std::string what = std::string(file) + " step " + std::to_string(step);
            const bool xlsx = StartsAsZipPackage(copy.data(), copy.size());
            const std::vector<int>& codes = xlsx ? xlsxCodes : binaryCodes;
            CSpreadsheet book;
            const int result = book.Load(copy.data(), copy.size());
            EXPECT_NE(std::find(codes.begin(), codes.end(), result), codes.end()) << what;
            if (result != 0) {
                ExpectNothingListed(book, what);
                continue;
            }
            for (const auto& sheet : book.Worksheets) {
                EXPECT_LE(sheet->RowCount, CSpreadsheet::kMaxRows) << what;
                for (size_t i = 0; i < sheet->CellRecords.size(); ++i) {
                    SheetCellOutput out;
                    const RecordRef* next =
                        i + 1 < sheet->CellRecords.size() ? &sheet->CellRecords[i + 1] : nullptr;
                    const int cell = book.GetRowCells(*sheet, &sheet->CellRecords[i], next, &out);
                    EXPECT_TRUE(cell == 0 || cell == -2) << what;
                }
            }
        }
    }
}

TEST(Spreadsheet, AWorkbookStreamSizePastTheFileIsReadOnlyAsFarAsTheFile)
{
    // A 2.8 KiB compound file whose "Workbook" entry claims megabytes.
    const Bytes data =
        ReadFile(ondrevo::test::SourceDir() / "fuzz/regressions/spreadsheet/workbook-stream-past-file.xls");
    ASSERT_FALSE(data.empty());
    CSpreadsheet book;
    book.Load(data.data(), data.size());
    EXPECT_LE(book.Records().size(), data.size() / 4);
}
