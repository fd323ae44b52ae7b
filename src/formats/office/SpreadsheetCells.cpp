/*
 * Turns the records the loaders kept into cells with text and style. GetRowCells decodes one BIFF
 * cell record, or looks up one parsed xlsx cell, and hands each cell to AddCell. A number is shown
 * as a date when its XF names a date format and FormatDate succeeds, otherwise as plain decimal
 * text. Styles come from ReadXf, which reads binary XF records on demand through the shared record
 * reader; because every RecordData call re-aims that reader, record fields are read before any
 * style lookup.
 */
#include "formats/office/Spreadsheet.h"

#include "formats/office/BiffRecordIds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <locale.h>

namespace {

// Seconds from 1899-12-30 (day 0 of the workbook's calendar) to 1970-01-01.
constexpr double kUnixEpochDay = 25569.0;
// The longest text read as a number: far more than any number's digits.
constexpr size_t kMaxNumberText = 400;

locale_t CLocale()
{
    // Created once on first use and never freed, so the date text does not depend on the process
    // locale.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::wstring Widen(const char* begin, const char* end)
{
    // Each char becomes one wchar_t by value; used only on to_chars output.
    return std::wstring(begin, end);
}

// "%d" for an integral value (in the C locale, whatever the process locale is), else "%f".
std::wstring FormatNumber(double value)
{
    char buffer[400];
    std::to_chars_result r;
    // Integral values within the 32-bit signed range print as integers, e.g. 3.0 as "3"; larger
    // integral values print in fixed form with no decimals; everything else prints with six
    // decimals, e.g. 2.5 as "2.500000".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= 2147483647.0)
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    else if (std::isfinite(value) && value == std::trunc(value))
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    // A conversion that does not fit the buffer gives an empty string.
    return r.ec == std::errc() ? Widen(buffer, r.ptr) : std::wstring();
}

double DecodeRk(uint32_t rk)
{
    double value = 0;
    // With bit 1 set, the upper 30 bits are a signed integer, shifted arithmetically; with it
    // clear, they are the top 30 bits of a double whose low 32 bits are zero. Bit 0 then divides
    // by 100, e.g. 0x0B gives 2 / 100 = 0.02.
    if (rk & 2) {
        value = static_cast<int32_t>(rk) >> 2;
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

double ToDouble(uint64_t bits)
{
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

bool CSpreadsheet::FormatDate(double value, uint16_t formatIndex, std::wstring& text)
{
    // The value is a day count, e.g. 25570.5 is 1.5 days past kUnixEpochDay, 129600 seconds,
    // 1970-01-02 12:00 UTC; a NaN fails the range test below.
    const double seconds = std::round((value - kUnixEpochDay) * 86400.0);
    // Before 1970 (or beyond what the calendar functions take) there is no date to show.
    if (!(seconds >= 0.0) || seconds > 253402300799.0)
        return false;
    // Only an index with a pattern in NumberFormats can be shown as a date, and that pattern is
    // the wcsftime format.
    const auto pattern = NumberFormats.find(formatIndex);
    if (pattern == NumberFormats.end())
        return false;
    const time_t moment = static_cast<time_t>(seconds);
    struct tm parts
    {
    };
    if (!gmtime_r(&moment, &parts))
        return false;
    wchar_t buffer[128];
    const size_t n = wcsftime_l(buffer, 128, pattern->second.c_str(), &parts, CLocale());
    // wcsftime_l returns 0 both for an empty result and for one longer than the 128-character
    // buffer; either way the caller falls back to the number.
    if (n == 0)
        return false;
    text.assign(buffer, n);
    return true;
}

bool CSpreadsheet::ReadXf(uint16_t index, XfEntry& xf)
{
    // xlsx styles are parsed ahead of time into XfEntries; a binary one is read from its kept XF
    // record on each call, which re-aims the shared record reader.
    if (Version == VersionXlsx) {
        if (index >= XfEntries.size())
            return false;
        xf = XfEntries[index];
        return true;
    }
    if (index >= XfRecords.size())
        return false;
    CDataReader& r = RecordData(XfRecords[index]);
    xf.FontIndex = r.ReadU16(0);
    xf.FormatIndex = r.ReadU16(2);
    xf.ProtectionAndParent = r.ReadU16(4);
    xf.Alignment = r.ReadU8(6);
    if (Version == VersionBiff8) {
        xf.Rotation = r.ReadU8(7);
        xf.IndentAndUsed = r.ReadU16(8);
        // The ten bytes at 10 to 19 are copied raw.
        for (int i = 0; i < 10; ++i)
            xf.BordersAndColours[i] = r.ReadU8(10 + i);
    } else {
        // BIFF5: byte 7 holds the orientation (bits 0-1) and the used-attribute flags (bits 2-7),
        // which are bits 10-15 of the BIFF8 word.
        const uint8_t orientationAndUsed = r.ReadU8(7);
        xf.Rotation = 0;
        // E.g. a byte 7 of 0xFC gives 0x3F << 10 = 0xFC00; the two orientation bits are dropped.
        xf.IndentAndUsed = static_cast<uint16_t>((orientationAndUsed >> 2) << 10);
    }
    return true;
}

void CSpreadsheet::ApplyStyle(uint16_t xfIndex, SheetCell& cell)
{
    XfEntry xf;
    if (!ReadXf(xfIndex, xf))
        return;
    // Horizontal alignment is the low three bits and vertical alignment bits 4 to 6, taken only
    // when the XF marks alignment as used.
    if (xf.IndentAndUsed & XfEntry::kUsesAlignment) {
        cell.HAlign = xf.Alignment & 0x07;
        cell.VAlign = (xf.Alignment >> 4) & 0x07;
    }
    if (!(xf.IndentAndUsed & XfEntry::kUsesFont) || xf.FontIndex == 0)
        return;
    // Binary workbooks have no font 4: the indices above it stand one higher than the list's.
    size_t font = 0;
    // Traced: an xlsx index n maps to Fonts[n-1]; a binary index of 1 to 3 maps to itself, 5 maps
    // to Fonts[4], and 4 leaves the cell's font unchanged.
    if (Version == VersionXlsx || xf.FontIndex > 4)
        font = xf.FontIndex - 1u;
    else if (xf.FontIndex < 4)
        font = xf.FontIndex;
    else
        return;
    if (font >= Fonts.size())
        return;
    const FontEntry& f = Fonts[font];
    cell.FontHeight = f.Height;
    cell.FontWeight = f.Weight;
    cell.Italic = (f.Options & 0x02) ? 1 : 0;
    cell.Underline = f.Underline != 0 ? 1 : 0;
    cell.TextColour = static_cast<int32_t>(f.Colour);
}

const SharedText& CSpreadsheet::SharedString(uint64_t index) const
{
    // Binary search over the ascending indices the loaders kept; an index no cell named, or one
    // the table ended before, gives the shared empty text.
    const auto found = std::lower_bound(sharedStringIndices_.begin(), sharedStringIndices_.end(), index);
    if (found == sharedStringIndices_.end() || *found != index)
        return EmptySharedText();
    return SharedStrings[static_cast<size_t>(found - sharedStringIndices_.begin())];
}

void CSpreadsheet::AddCell(const Worksheet& sheet, uint16_t row, uint16_t column, uint16_t xfIndex,
                           SharedText text, bool rightAligned, SheetCellOutput& out)
{
    // Cells past the sheet's row or column count are dropped.
    if (row > sheet.RowCount || column > sheet.ColumnCount)
        return;
    SheetCell cell;
    cell.Row = row;
    cell.Column = column;
    ApplyStyle(xfIndex, cell);
    // Right alignment for numbers overrides whatever the style set.
    if (rightAligned)
        cell.HAlign = 3;
    cell.Text = std::move(text);
    out.Cells.push_back(std::move(cell));
    // The output's bounds grow to cover each cell added; a negative first value means none is set
    // yet.
    auto widen = [](int32_t& first, int32_t& last, int32_t value) {
        if (first < 0 || value < first)
            first = value;
        if (value > last)
            last = value;
    };
    widen(out.FirstRow, out.LastRow, row);
    widen(out.FirstColumn, out.LastColumn, column);
}

std::wstring CSpreadsheet::NumberText(double value, uint16_t xfIndex)
{
    XfEntry xf;
    std::wstring text;
    if (ReadXf(xfIndex, xf) && IsDateFormatIndex(xf.FormatIndex) && FormatDate(value, xf.FormatIndex, text))
        return text;
    return FormatNumber(value);
}

int CSpreadsheet::GetRowCells(const Worksheet& sheet, const RecordRef* record, const RecordRef* nextRecord,
                              SheetCellOutput* out)
{
    // -1 for a null record or output; -2 for a kept record this does not decode, such as BLANK,
    // BOOLERR, MULBLANK or STRING; 0 otherwise, even when AddCell drops the cell.
    if (!record || !out)
        return -1;
    // For an xlsx cell, DataOffset is an index into the sheet's XlsxCells, not a stream offset.
    if (record->Id == kXlsxCellId) {
        AddXlsxCell(sheet, *record, *out);
        return 0;
    }
    CDataReader& r = RecordData(*record);
    const uint16_t row = r.ReadU16(0);
    const uint16_t column = r.ReadU16(2);
    const uint16_t xf = r.ReadU16(4);
    // Styles are read through the same reader: every field of the record is taken first.
    switch (record->Id) {
    case kNumber: {
        const double value = ToDouble(r.ReadU64(6));
        AddCell(sheet, row, column, xf, MakeSharedText(NumberText(value, xf)), true, *out);
        return 0;
    }
    case kRk:
    case kRk3: {
        const double value = DecodeRk(r.ReadU32(6));
        AddCell(sheet, row, column, xf, MakeSharedText(NumberText(value, xf)), true, *out);
        return 0;
    }
    case kMulRk: {
        const uint16_t lastColumn = r.ReadU16(record->Length >= 2 ? record->Length - 2u : 0u);
        // Each column has an XF index and an RK value, 6 bytes from offset 4; only those inside
        // the record are read.
        for (uint32_t c = column, at = 4; c <= lastColumn && at + 6 <= record->Length; ++c, at += 6) {
            // RecordData is called again for each field because NumberText on the previous cell
            // re-aimed the shared reader at an XF record.
            const uint16_t cellXf = RecordData(*record).ReadU16(at);
            const double value = DecodeRk(RecordData(*record).ReadU32(at + 2));
            AddCell(sheet, row, static_cast<uint16_t>(c), cellXf, MakeSharedText(NumberText(value, cellXf)),
                    true, *out);
        }
        return 0;
    }
    case kLabelSst: {
        const uint32_t index = r.ReadU32(6);
        // The text already kept from the SST, or empty when that index was not kept.
        AddCell(sheet, row, column, xf, SharedString(index), false, *out);
        return 0;
    }
    case kLabel:
    case kRString:
        AddCell(sheet, row, column, xf, MakeSharedText(ReadRecordString(*record, 6, false)), false, *out);
        return 0;
    case kFormula:
    case kFormula4:
        // nextRecord supplies the STRING record that holds a text result.
        AddCell(sheet, row, column, xf, MakeSharedText(FormulaText(*record, nextRecord, xf)), true, *out);
        return 0;
    default:
        return -2;
    }
}

// The cached result of a formula: a number unless its top two bytes are FF FF; then a boolean, an
// error code, or (type 0) the text of the STRING record that follows.
std::wstring CSpreadsheet::FormulaText(const RecordRef& record, const RecordRef* nextRecord, uint16_t xf)
{
    CDataReader& r = RecordData(record);
    // The 8 result bytes start at 6, so bytes 12 and 13 are their top two; anything but FF FF
    // there means a double.
    if (r.ReadU16(12) != 0xFFFF)
        return NumberText(ToDouble(r.ReadU64(6)), xf);
    const uint8_t type = r.ReadU8(6);
    const uint8_t value = r.ReadU8(8);
    if (type == 1)
        return value ? L"True" : L"False";
    if (type == 2) {
        wchar_t text[32];
        // The error byte is shown as its number, e.g. "Error (7)".
        std::swprintf(text, 32, L"Error (%d)", value);
        return text;
    }
    if (type == 0 && nextRecord && nextRecord->Id == kString)
        return ReadRecordString(*nextRecord, 0, false);
    // Any other type, or a text result with no STRING record after it, shows as empty.
    return {};
}

void CSpreadsheet::AddXlsxCell(const Worksheet& sheet, const RecordRef& record, SheetCellOutput& out)
{
    // A DataOffset past the parsed cells adds nothing.
    if (record.DataOffset >= sheet.XlsxCells.size())
        return;
    const XlsxCell& cell = sheet.XlsxCells[record.DataOffset];
    SharedText text = cell.Text;
    XfEntry xf;
    // A date is a number of at most a few dozen characters; a longer text is never one.
    if (cell.Style >= 0 && cell.Style <= 0xFFFF && ReadXf(static_cast<uint16_t>(cell.Style), xf) &&
        (xf.IndentAndUsed & XfEntry::kUsesNumberFormat) && IsDateFormatIndex(xf.FormatIndex) &&
        text->size() <= kMaxNumberText) {
        // Each wide character is narrowed by value only for parsing; the whole text must parse as
        // a number before it is replaced by a date.
        const std::string narrow(text->begin(), text->end());
        double value = 0;
        const auto parsed = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
        std::wstring date;
        if (parsed.ec == std::errc() && parsed.ptr == narrow.data() + narrow.size() &&
            FormatDate(value, xf.FormatIndex, date))
            text = MakeSharedText(std::move(date));
    }
    // A style outside 0 to 0xFFFF is passed on as 0xFFFF.
    const uint16_t style =
        cell.Style >= 0 && cell.Style <= 0xFFFF ? static_cast<uint16_t>(cell.Style) : 0xFFFF;
    // Cells not taken from the shared-string table are right-aligned.
    AddCell(sheet, cell.Row, cell.Column, style, std::move(text), !cell.FromSharedStrings, out);
}
