/*
 * Works out the hex page's column geometry from measured font widths and turns one row of up to 16
 * bytes into its offset, hex, ANSI, OEM and UTF-16 texts. It also builds the header digits and
 * converts scroll ranges. MakeHexLayout places each column one pixel past the previous column's
 * right edge, so the widths add up from the offset column rightwards. The functions share no
 * state: painting code builds a layout once, then calls FormatHexRow for each visible row.
 */
#include "ui/main/preview/HexLayout.h"

#include <algorithm>
#include <cstdio>

#include "formats/text/AnsiText.h"
#include "formats/text/OemText.h"

int HexLayout::VisibleRows(int clientHeight) const
{
    const int offsetColumnHeight = clientHeight - kTopEdge;
    // A zero pitch, as with unmeasured metrics, would divide by zero, so one row is assumed.
    if (RowPitch <= 0)
        return 1;
    // Counts every row whose top lies inside the client, including one cut off at the bottom.
    // Example: height 300, HeaderHeight 20, RowPitch 18 gives (299 - 20 - 2) / 18 + 1 = 16.
    return std::max(1, (offsetColumnHeight - HeaderHeight - 2) / RowPitch + 1);
}

HexLayout MakeHexLayout(const HexFontMetrics& metrics, bool unicodeShown)
{
    HexLayout layout;
    layout.UnicodeShown = unicodeShown;
    layout.HeaderHeight = metrics.Height + 4;
    layout.RowPitch = metrics.Height + 2;
    layout.Offset = {1, metrics.W10 + 13};
    const int hexLeft = layout.Offset.Right + 1;
    const int hexWidth = metrics.W48 + 9;
    // The hex width is split in halves that share no pixel. Example: W48 300 gives width 309, so
    // Hex1 spans hexLeft to hexLeft + 154 and Hex2 spans hexLeft + 155 to hexLeft + 309.
    layout.Hex1 = {hexLeft, hexLeft + hexWidth / 2};
    layout.Hex2 = {hexLeft + hexWidth / 2 + 1, hexLeft + hexWidth};
    layout.Ansi = {layout.Hex2.Right + 1, layout.Hex2.Right + 1 + metrics.W16 + 10};
    layout.Oem = {layout.Ansi.Right + 1, layout.Ansi.Right + 1 + metrics.W16 + 10};
    layout.Unicode = {layout.Oem.Right + 1, layout.Oem.Right + 1 + static_cast<int>(metrics.W8 * 1.65 + 10)};
    return layout;
}

HexRowTexts FormatHexRow(const uint8_t* data, uint32_t length, uint32_t offset)
{
    HexRowTexts texts;
    char buffer[24];
    // Example: offset 0x1A0 prints as "00000001A0".
    std::snprintf(buffer, sizeof buffer, "%010llX", static_cast<unsigned long long>(offset));
    texts.Offset = buffer;
    // Null data or an offset at or past the end yields a row holding only its offset text.
    if (!data || offset >= length)
        return texts;
    // The last row may be short. Example: length 20 at offset 16 gives count 4.
    const uint32_t count = std::min<uint32_t>(16, length - offset);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t byte = data[offset + i];
        std::snprintf(buffer, sizeof buffer, "%02X ", byte);
        (i < 8 ? texts.Hex1 : texts.Hex2) += buffer;
        const uint8_t shown = byte < 32 ? '.' : byte;
        texts.Ansi.push_back(AnsiCharToWide(shown));
        texts.Oem += OemToWide(&shown, 1);
    }
    // Only whole byte pairs become units, so an odd count drops the final byte. Example: count 5
    // uses bytes 0-1 and 2-3.
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        // Little-endian: the bytes 0x41 0x00 give unit 0x0041.
        const uint16_t unit = static_cast<uint16_t>(data[offset + i] | (data[offset + i + 1] << 8));
        texts.Unicode.push_back(unit == 0 ? L'.' : static_cast<wchar_t>(unit));
    }
    return texts;
}

std::string HexHeaderText(int firstDigit)
{
    std::string text;
    char buffer[8];
    for (int i = firstDigit; i < firstDigit + 8; ++i) {
        std::snprintf(buffer, sizeof buffer, "%2X ", i);
        text += buffer;
    }
    return text;
}

ScrollRange ToScrollRange(int win32Maximum, int page)
{
    // The Win32 maximum includes the page, while the Qt maximum is the last top position. Example:
    // maximum 99 and page 10 give Maximum 90 and PageStep 10.
    return {std::max(0, win32Maximum - std::max(page - 1, 0)), std::max(page, 1)};
}

int HexRowCount(int64_t length)
{
    // Example: length 17 gives 2 rows; zero or a negative length gives 0.
    return length <= 0 ? 0 : static_cast<int>((length + 15) / 16);
}
