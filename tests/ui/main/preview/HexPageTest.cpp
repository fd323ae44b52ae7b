// The hex page: row texts and geometry without widgets, then the page's states, scrolling and look.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "ui/main/preview/HexLayout.h"
#include "ui/main/preview/PreviewFixtures.h"
#include "ui/main/preview/PreviewHexPage.h"
#include "ui/main/preview/PreviewPropertySheet.h"

namespace {

// Each byte equals its index, so the row at offset o starts with byte o.
std::vector<uint8_t> AllBytes()
{
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return bytes;
}

TEST(HexRows, OffsetsHexAndCharacterColumns)
{
    const std::vector<uint8_t> bytes = AllBytes();
    // The offset has ten hex digits, and the sixteen bytes split into two halves of eight with a
    // space after each byte.
    const HexRowTexts first = FormatHexRow(bytes.data(), 256, 0);
    EXPECT_EQ(first.Offset, "0000000000");
    EXPECT_EQ(first.Hex1, "00 01 02 03 04 05 06 07 ");
    EXPECT_EQ(first.Hex2, "08 09 0A 0B 0C 0D 0E 0F ");
    EXPECT_EQ(first.Ansi, std::wstring(16, L'.')) << "control bytes show as dots";
    EXPECT_EQ(first.Oem, std::wstring(16, L'.'));
    const HexRowTexts letters = FormatHexRow(bytes.data(), 256, 0x40);
    EXPECT_EQ(letters.Ansi, L"@ABCDEFGHIJKLMNO");
    EXPECT_EQ(letters.Oem, L"@ABCDEFGHIJKLMNO");
    // 0x80 is the first byte where the two code pages differ.
    EXPECT_EQ(FormatHexRow(bytes.data(), 256, 0x80).Ansi[0], L'\u20AC') << "Windows-1252";
    EXPECT_EQ(FormatHexRow(bytes.data(), 256, 0x80).Oem[0], L'\u00C7') << "CP437";
    // Unicode: units of two bytes in the data; only the unit 0 becomes a dot.
    const std::vector<uint8_t> utf16 = {'h', 0, 'i', 0, 0, 0, 0x01, 0x00, 'x'};
    // Nine bytes make four units: 'h', 'i', 0 shown as a dot, and 0x0001 kept as it is; the odd
    // ninth byte makes no unit.
    EXPECT_EQ(FormatHexRow(utf16.data(), 9, 0).Unicode, L"hi.\u0001");
}

TEST(HexRows, ShortAndLastRows)
{
    const std::vector<uint8_t> bytes(17, 0x41);
    const HexRowTexts one = FormatHexRow(bytes.data(), 1, 0);
    EXPECT_EQ(one.Hex1, "41 ");
    EXPECT_EQ(one.Hex2, "");
    EXPECT_EQ(one.Unicode, L"") << "one byte makes no unit";
    // A 17-byte block leaves one byte for the row at offset 16.
    const HexRowTexts second = FormatHexRow(bytes.data(), 17, 16);
    EXPECT_EQ(second.Offset, "0000000010");
    EXPECT_EQ(second.Hex1, "41 ");
    // Only the offset text is checked here: 0x1FFFFF0 is padded to ten digits.
    EXPECT_EQ(FormatHexRow(nullptr, 0x2000000, 0x1FFFFF0).Offset, "0001FFFFF0");
    // Each digit is right-aligned in a three-character cell, matching the "XX " cells of the rows.
    EXPECT_EQ(HexHeaderText(0), " 0  1  2  3  4  5  6  7 ");
    EXPECT_EQ(HexHeaderText(8), " 8  9  A  B  C  D  E  F ");
}

TEST(HexLayoutGeometry, ColumnsScrollRangesAndTinyPages)
{
    // Each column starts one pixel past the previous one's right edge, and the hex area splits in
    // two: 94 + 196 = 290 and 94 + 393 = 487, then the Ansi column ends at 487 + 1 + 138 = 626;
    // true adds a 115-pixel Unicode column after Oem.
    const HexLayout layout = MakeHexLayout({80, 384, 128, 64, 16}, false);
    EXPECT_EQ(layout.Offset.Right, 93);
    EXPECT_EQ(layout.Hex1.Left, 94);
    EXPECT_EQ(layout.Hex1.Right, 94 + 393 / 2);
    EXPECT_EQ(layout.Hex2.Right, 94 + 393);
    EXPECT_EQ(layout.Ansi.Right, layout.Hex2.Right + 1 + 138);
    EXPECT_EQ(layout.TableRight(), layout.Oem.Right);
    EXPECT_EQ(MakeHexLayout({80, 384, 128, 64, 16}, true).TableRight(), layout.Oem.Right + 1 + 115);
    // (height - 1 - header 20 - 2) / 18 + 1, and never below one row however short the page.
    EXPECT_EQ(layout.VisibleRows(400), 21);
    EXPECT_EQ(layout.VisibleRows(5), 1);
    EXPECT_EQ(layout.VisibleRows(-20), 1);
    // Rows round up: 17 bytes make 2, and 0x2000000 / 16 = 2097152.
    EXPECT_EQ(HexRowCount(0), 0);
    EXPECT_EQ(HexRowCount(16), 1);
    EXPECT_EQ(HexRowCount(17), 2);
    EXPECT_EQ(HexRowCount(0x2000000), 2097152);
    // 2097151 - 21 + 1 = 2097131, with the first row index last; a negative last row gives 0.
    EXPECT_EQ(ToScrollRange(2097151, 21).Maximum, 2097131);
    EXPECT_EQ(ToScrollRange(-1, 21).Maximum, 0);
}

TEST(HexPage, StatesScrollingAndTheUnicodeSwitch)
{
    preview_fixtures::UseEnglishTexts();
    CPreviewHexPage page;
    page.resize(500, 300);
    page.show();
    page.SetData(PreviewData::Of(std::vector<uint8_t>(0x2000000, 0x5A)));
    QScrollBar* vertical = page.verticalScrollBar();
    const int visible = page.Layout().VisibleRows(page.viewport()->height());
    // The maximum is the last row index, 2097151, less visible - 2.
    EXPECT_EQ(vertical->maximum(), 2097151 - (visible - 2));
    vertical->setValue(vertical->maximum());
    // grab() paints the page, which sets the first shown offset (16 bytes per scroll step) and the
    // painted row count.
    page.grab();
    EXPECT_EQ(page.FirstShownOffset(), static_cast<uint32_t>(vertical->maximum()) * 16);
    EXPECT_LE(page.LastPaintedRows(), visible) << "only the visible rows are formatted";
    EXPECT_GT(page.LastPaintedRows(), 0);

    // New data starts at the top; the Unicode switch survives it.
    QTest::mouseClick(page.viewport(), Qt::RightButton);
    EXPECT_TRUE(page.IsUnicodeShown());
    page.SetData(PreviewData::Of(std::vector<uint8_t>(17, 1)));
    EXPECT_EQ(vertical->value(), 0);
    EXPECT_EQ(vertical->maximum(), 0);
    EXPECT_TRUE(page.IsUnicodeShown());
    page.grab();
    // 17 bytes make 2 rows.
    EXPECT_EQ(page.LastPaintedRows(), 2);
    // A page narrower than the wider table gets a horizontal bar.
    page.resize(300, 300);
    EXPECT_TRUE(page.horizontalScrollBar()->isVisibleTo(&page));
    QTest::mouseClick(page.viewport(), Qt::LeftButton);
    EXPECT_FALSE(page.IsUnicodeShown());

    // None of these states paints rows or leaves any scroll range.
    for (const int state :
         {PreviewData::kTooLarge, PreviewData::kNotAvailable, PreviewData::kNothingSelected}) {
        page.SetData(PreviewData::State(state));
        page.grab();
        EXPECT_EQ(page.LastPaintedRows(), 0);
        EXPECT_EQ(vertical->maximum(), 0);
    }
}

TEST(HexPage, FillsOfTheHeaderAndTheDataArea)
{
    preview_fixtures::UseEnglishTexts();
    CPreviewHexPage page;
    page.resize(900, 300);
    page.show();
    page.SetData(PreviewData::Of(AllBytes()));
    const QImage shot = page.viewport()->grab().toImage();
    const HexLayout layout = page.Layout();
    // Pixels of the header band, the offset column and the white area right of the table; the shot
    // is saved to the scratch directory.
    EXPECT_EQ(shot.pixelColor(layout.Oem.Right - 2, 3), QColor(0xEE, 0xEE, 0xEE)) << "header band";
    EXPECT_EQ(shot.pixelColor(layout.Offset.Left + 2, 250), QColor(0xEE, 0xEE, 0xEE)) << "offset column";
    EXPECT_EQ(shot.pixelColor(layout.Oem.Right + 20, 250), QColor(0xFF, 0xFF, 0xFF)) << "right of the table";
    shot.save(QString::fromStdString((ondrevo::test::BuildScratchDir() / "hex-page.png").string()));
}

TEST(PreviewSheet, HexTabFirstAndCurrent)
{
    preview_fixtures::UseEnglishTexts();
    CPreviewPropertySheet sheet;
    // The hex tab comes first and is current when the sheet is built.
    EXPECT_EQ(sheet.count(), 2);
    EXPECT_EQ(sheet.currentIndex(), 0);
    EXPECT_EQ(sheet.tabText(0), "Hex-preview");
    EXPECT_EQ(sheet.tabText(1), "Preview");
}

} // namespace
