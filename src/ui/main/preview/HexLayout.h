#pragma once

#include <cstdint>
#include <string>

// The hex page's geometry and texts, free of widgets.

// Widths measured with the data font: of "MMMMMMMMMM", of the 48-character hex pattern, of 16 and of
// 8 "M"s; and the font's height.
struct HexFontMetrics
{
    int W10 = 0;
    int W48 = 0;
    int W16 = 0;
    int W8 = 0;
    int Height = 0;
};

struct HexColumn
{
    int Left = 0;
    int Right = 0;
};

struct HexLayout
{
    static constexpr int kTopEdge = 1;
    static constexpr int kInnerMargin = 5;

    HexColumn Offset, Hex1, Hex2, Ansi, Oem, Unicode;
    bool UnicodeShown = false;
    int HeaderHeight = 0;
    int RowPitch = 0;

    int HexLeft() const { return Offset.Right + 1; }
    int HexRight() const { return Hex2.Right; }
    // The table ends at the Unicode column's right edge when it is shown, else at the OEM column's.
    int TableRight() const { return UnicodeShown ? Unicode.Right : Oem.Right; }
    // Rows that fit a client of the given height: at least one, however short the page is.
    int VisibleRows(int clientHeight) const;
    // The y of row j's text.
    int RowTop(int row) const { return kTopEdge + HeaderHeight + 2 + row * RowPitch; }
};

HexLayout MakeHexLayout(const HexFontMetrics& metrics, bool unicodeShown);

// The texts of one row of 16 bytes (fewer in the last row) from offset on.
struct HexRowTexts
{
    std::string Offset;   // ten upper-case hexadecimal digits
    std::string Hex1;     // "%02X " of the first eight bytes
    std::string Hex2;     // of the rest
    std::wstring Ansi;    // Windows-1252, bytes below 32 as '.'
    std::wstring Oem;     // CP437, bytes below 32 as '.'
    std::wstring Unicode; // up to eight UTF-16LE units whose bytes lie in the data; unit 0 as '.'
};

HexRowTexts FormatHexRow(const uint8_t* data, uint32_t length, uint32_t offset);

// " 0  1  2  3  4  5  6  7 " and " 8  9  A  B  C  D  E  F ".
std::string HexHeaderText(int firstDigit);

// A scroll bar's Win32 range {0, maximum, page} in Qt terms: the largest value and the page step.
struct ScrollRange
{
    int Maximum = 0;
    int PageStep = 0;
};
ScrollRange ToScrollRange(int win32Maximum, int page);
// Rows of a data length: ceil(length / 16).
int HexRowCount(int64_t length);
