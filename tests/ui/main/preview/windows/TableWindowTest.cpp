// The workbook window: sheet tabs over a grid filled by the preview's rules.
#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "formats/office/Spreadsheet.h"
#include "support/ExternalTool.h"
#include "support/TestPaths.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/windows/LinkTargets.h"
#include "ui/main/preview/windows/PreviewWindowTables.h"
#include "ui/main/preview/windows/SheetGrid.h"
#include "ui/main/preview/windows/SheetGridTableModel.h"

using preview_fixtures::FormatFixture;
using preview_fixtures::PageWith;
using preview_fixtures::ReadBytes;

namespace {

TEST(SheetGrid, ColumnLetters)
{
    // Column letters count in base 26 with no zero digit: 27 is "AA", 53 is "BA", and 255 = 9 × 26
    // + 21 is "IU". Column 0 gives an empty string.
    const std::pair<int, const wchar_t*> cases[] = {{1, L"A"},   {26, L"Z"},   {27, L"AA"}, {52, L"AZ"},
                                                    {53, L"BA"}, {255, L"IU"}, {0, L""}};
    for (const auto& [column, letters] : cases)
        EXPECT_EQ(ColumnLetters(column), letters) << column;
}

TEST(SheetGrid, TabButtonsStopAtTheEnds)
{
    using B = CPreviewWindowTables::TabButton;
    // The arguments are the button, the current tab and the tab count. Next on the last of three
    // and Previous on the first both stay put.
    EXPECT_EQ(CPreviewWindowTables::TabAfterButton(B::Next, 2, 3), 2);
    EXPECT_EQ(CPreviewWindowTables::TabAfterButton(B::Previous, 0, 3), 0);
    EXPECT_EQ(CPreviewWindowTables::TabAfterButton(B::Next, 0, 3), 1);
    EXPECT_EQ(CPreviewWindowTables::TabAfterButton(B::Previous, 2, 3), 1);
    EXPECT_EQ(CPreviewWindowTables::TabAfterButton(B::First, 2, 3), 0);
    EXPECT_EQ(CPreviewWindowTables::TabAfterButton(B::Last, 0, 3), 2);
}

TEST(LinkTargets, OnlyWebAddressesOpen)
{
    EXPECT_EQ(WebAddressOfLink("http://example.com/x"), "http://example.com/x");
    // Only the scheme is lower-cased; the rest is kept as written.
    EXPECT_EQ(WebAddressOfLink("HTTPS://example.com"), "https://example.com");
    // An address inside surrounding text is cut out of it.
    EXPECT_EQ(WebAddressOfLink("see http://x.org/a for more"), "http://x.org/a");
    // Other schemes, network shares, drive paths and a scheme with nothing after it all give an
    // empty result.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b",
                                "\\\\server\\share", "C:\\x.txt", "http://", ""})
        EXPECT_TRUE(WebAddressOfLink(refused).isEmpty()) << refused;
}

TEST(TableWindow, XlsxSheetShowsCappedColumnsStylesAndLinks)
{
    QStringList opened;
    // The callback records each address the window asks to open, so clicks can be checked without
    // starting a browser.
    PageWith shown(PreviewKind::Tables, FormatFixture("documents/cells.xlsx"), L"xlsx",
                   [&](const QString& address) { opened << address; });
    ASSERT_EQ(shown.result, 0);
    auto* window = shown.As<CPreviewWindowTables>();
    ASSERT_EQ(window->Tabs()->count(), 2);
    EXPECT_EQ(window->Tabs()->tabText(0), "First");
    const CSheetGrid& grid = window->Model()->Grid();
    // 703 columns are cut to 255 (headers A to IU), 3 rows; row 0 and column 0 are headers.
    ASSERT_EQ(grid.Columns(), 256);
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(*grid.Cell(0, 255).Text, L"IU");
    // The corner cell holds "0" and row headers hold their row number.
    EXPECT_EQ(*grid.Cell(0, 0).Text, L"0");
    EXPECT_EQ(*grid.Cell(3, 0).Text, L"3");
    // A1 holds the hyperlink: its target is shown, its own text kept as the second text.
    EXPECT_EQ(*grid.Cell(1, 1).Text, L"http://example.com/x");
    EXPECT_EQ(*grid.Cell(1, 1).SecondText, L"first");
    EXPECT_TRUE(grid.Cell(1, 1).Link);
    EXPECT_EQ(*grid.Cell(1, 2).Text, L"rich ");
    EXPECT_EQ(grid.ColumnWidth(0), CSheetGrid::kHeaderColumnWidth);
    const SheetGridCell& styled = grid.Cell(2, 4);
    EXPECT_EQ(*styled.Text, L"12.5");
    // The styled cell has a pixel height of 14 and weight 700. Italic is read through the model's
    // FontRole instead.
    EXPECT_EQ(styled.FontPixelHeight, 14);
    EXPECT_EQ(styled.FontWeight, 700);
    EXPECT_EQ(styled.Colour, 0xFF0000u) << "red stays red";
    const QModelIndex index = window->Model()->index(2, 4);
    EXPECT_TRUE(window->Model()->data(index, Qt::FontRole).value<QFont>().italic());

    // The hidden column has no width; the hyperlink's cell shows its target and opens it.
    bool hiddenFound = false;
    // The scan looks for a data column whose width is zero and which the view also hides.
    for (int column = 1; column < grid.Columns(); ++column)
        hiddenFound =
            hiddenFound || (grid.ColumnWidth(column) == 0 && window->Grid()->isColumnHidden(column));
    EXPECT_TRUE(hiddenFound);
    QTableView* view = window->Grid();
    // The signal is emitted directly. Cell B1 has text but no link, so the callback must not fire.
    emit view->clicked(window->Model()->index(1, 2)); // no link: nothing opens
    emit view->clicked(window->Model()->index(1, 1));
    EXPECT_EQ(opened, QStringList{"http://example.com/x"});
}

TEST(TableWindow, TabsAndButtonsSwitchSheets)
{
    PageWith shown(PreviewKind::Tables, FormatFixture("documents/records.xls"), L"xls");
    ASSERT_EQ(shown.result, 0);
    auto* window = shown.As<CPreviewWindowTables>();
    QTabBar* tabs = window->Tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(1), "Second");
    using B = CPreviewWindowTables::TabButton;
    // Previous on the first tab and Next on the last both stay put, matching TabAfterButton.
    window->Button(B::Previous)->click();
    EXPECT_EQ(tabs->currentIndex(), 0);
    window->Button(B::Last)->click();
    EXPECT_EQ(tabs->currentIndex(), 3);
    window->Button(B::Next)->click();
    EXPECT_EQ(tabs->currentIndex(), 3);
    window->Button(B::First)->click();
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Selecting a tab rebuilds the grid for that sheet. The claimed 4095 rows are capped at 255,
    // plus the header row.
    tabs->setCurrentIndex(1);
    // "Second" claims 4095 rows: the grid shows 255 of them.
    EXPECT_EQ(window->Model()->Grid().Rows(), 256);
}

TEST(TableWindow, RefusesWhatItCannotShow)
{
    const std::vector<uint8_t> book = FormatFixture("documents/records.xls");
    struct Case
    {
        std::vector<uint8_t> bytes;
        const wchar_t* extension;
        int result;
    };
    // Here the upper-case XLS, xlsm and empty data are refused with -1. Junk bytes and a workbook
    // without sheets fail later with -2.
    const Case cases[] = {{book, L"XLS", -1},
                          {book, L"xlsm", -1},
                          {{}, L"xls", -1},
                          {std::vector<uint8_t>(600, 0x11), L"xls", -2},
                          {FormatFixture("documents/no-sheets.xlsx"), L"xlsx", -2}};
    for (const Case& c : cases) {
        PageWith shown(PreviewKind::Tables, c.bytes, c.extension);
        EXPECT_EQ(shown.result, c.result);
        // Whatever the failure, no child control is left on the page.
        EXPECT_EQ(shown.Children(), 0);
    }
}

// A crafted file of tests/fixtures/formats/make-hostile.py, written once per run.
std::vector<uint8_t> Crafted(const char* name)
{
    // The static initialiser runs the script only on the first call; later calls reuse the folder.
    // EXPECT is used because ASSERT cannot return from a lambda that yields a value.
    static const std::filesystem::path folder = [] {
        const auto dir = ondrevo::test::BuildScratchDir() / "preview-hostile";
        const auto script = ondrevo::test::SourceDir() / "tests" / "fixtures" / "formats" / "make-hostile.py";
        EXPECT_TRUE(ondrevo::test::RunTool({"python3", script.string(), dir.string()})) << script;
        return dir;
    }();
    return ReadBytes(folder / name);
}

TEST(TableWindow, SharedStringIsSharedByItsCellsAndCutWhereShown)
{
    // One shared string named by many cells: each grid cell holds the workbook's one copy, and shows
    // and tells only its start.
    struct Case
    {
        const char* name;
        const wchar_t* extension;
        int rows;
        int columns;
        size_t characters;
    };
    // The xls case names one 65535-character string from 64 × 64 cells. The xlsx case names one 1
    // MiB string from 255 cells of one column.
    for (const Case& c : {Case{"sst-string-named-by-cells.xls", L"xls", 64, 64, 65535},
                          Case{"shared-string-named-by-cells.xlsx", L"xlsx", 255, 1, size_t{1} << 20}}) {
        SCOPED_TRACE(c.name);
        PageWith shown(PreviewKind::Tables, Crafted(c.name), c.extension);
        ASSERT_EQ(shown.result, 0);
        const CSheetGridTableModel* model = shown.As<CPreviewWindowTables>()->Model();
        const CSheetGrid& grid = model->Grid();
        // Each side gains one for its header row or column.
        ASSERT_EQ(grid.Rows(), c.rows + 1);
        ASSERT_EQ(grid.Columns(), c.columns + 1);
        const SheetGridCell& first = grid.Cell(1, 1);
        // The workbook keeps what a cell can show of the string, and no less.
        static_assert(CSpreadsheet::kMaxCellText >= SheetGridCell::kMaxShownText);
        // The stored text is cut to kMaxCellText. The static_assert keeps that no shorter than
        // what a cell shows.
        ASSERT_EQ(first.Text->size(), std::min(c.characters, CSpreadsheet::kMaxCellText));
        // Equal pointers, not equal text, show that every cell shares the one copy.
        for (int row = 1; row <= c.rows; ++row)
            for (int column = 1; column <= c.columns; ++column)
                ASSERT_EQ(grid.Cell(row, column).Text.get(), first.Text.get()) << row << "," << column;
        // The display role of the last cell is cut to kMaxShownText characters.
        const QString shownText = model->data(model->index(c.rows, c.columns), Qt::DisplayRole).toString();
        EXPECT_EQ(shownText.size(), static_cast<qsizetype>(SheetGridCell::kMaxShownText));
        EXPECT_EQ(shownText.toStdWString(), first.Text->substr(0, SheetGridCell::kMaxShownText));
        EXPECT_FALSE(first.Link);
    }
}

TEST(TableWindow, ManySheetsKeepThePageItsSizeAndTheLastTabInReach)
{
    // 2,000 worksheets: the workbook lists 1,024, each a tab. The strip does not widen the page to
    // hold them all; it scrolls to the tab a button selects.
    const auto dir = ondrevo::test::BuildScratchDir() / "preview-office-producers";
    const auto script =
        ondrevo::test::SourceDir() / "tests" / "fixtures" / "formats" / "make-office-producers.py";
    // The script writes the generated workbooks into the scratch folder before any are read.
    ASSERT_TRUE(ondrevo::test::RunTool({"python3", script.string(), dir.string()})) << script;
    PageWith shown(PreviewKind::Tables, ReadBytes(dir / "xls-sheets-2000.xls"), L"xls");
    ASSERT_EQ(shown.result, 0);
    auto* window = shown.As<CPreviewWindowTables>();
    QTabBar* tabs = window->Tabs();
    // 2000 sheets are listed only up to kMaxSheets, so the last tab is S1024 at index 1023.
    ASSERT_EQ(tabs->count(), static_cast<int>(CSpreadsheet::kMaxSheets));
    EXPECT_EQ(tabs->tabText(1023), "S1024");
    // The tab strip's minimum width must not exceed the page, so laying it out cannot widen the
    // page.
    EXPECT_LE(shown.page.minimumSizeHint().width(), shown.page.width());
    QApplication::processEvents();
    EXPECT_EQ(shown.page.width(), 600);

    window->Button(CPreviewWindowTables::TabButton::Last)->click();
    QApplication::processEvents();
    EXPECT_EQ(tabs->currentIndex(), 1023);
    // The selected tab's rectangle must overlap the bar's visible area, so the strip has scrolled
    // to it.
    EXPECT_TRUE(tabs->rect().intersects(tabs->tabRect(1023))) << tabs->tabRect(1023).x();
    // The last sheet's A1 holds its own number, showing the grid switched to it.
    EXPECT_EQ(*window->Model()->Grid().Cell(1, 1).Text, L"1024");
}

TEST(TableWindow, RealWorkbooks)
{
    ONDREVO_REQUIRE_TESTDATA();
    const auto folder = ondrevo::test::TestDataDir() / "formats" / "xls";
    for (const char* name :
         {"any_sheets.xls", "any_sheets.xlsx", "issues.xls", "merged_range.xls", "merge_cells.xlsx"}) {
        const std::string file = name;
        PageWith shown(PreviewKind::Tables, ReadBytes(folder / name),
                       std::wstring(file.begin() + file.rfind('.') + 1, file.end()));
        ASSERT_EQ(shown.result, 0) << name;
        // A real workbook must produce at least one sheet tab.
        EXPECT_GT(shown.As<CPreviewWindowTables>()->Tabs()->count(), 0) << name;
    }
}

} // namespace
