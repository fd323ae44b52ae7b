/*
 * Builds the display grid for one worksheet. Row 0 and column 0 hold headers, and sheet cell (r,
 * c) lands at grid cell (r+1, c+1). Fill sizes the grid from the sheet's counts capped at
 * kMaxCells, and takes column widths from ColumnInfos. It then copies each cell's text and
 * formatting from the workbook's row records and lays hyperlinks over them. Cells are stored row
 * by row in one vector.
 */
#include "ui/main/preview/windows/SheetGrid.h"

#include <algorithm>

#include "formats/office/Spreadsheet.h"

namespace {

constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Colours arrive as the workbook stores them: 0x..RRGGBB (XLSX "rgb" keeps its alpha byte on top,
// binary fonts give 0, black); -1 is no colour.
std::optional<uint32_t> ColourOf(int32_t value)
{
    if (value == -1)
        return std::nullopt;
    // The top byte is dropped, so 0xFF112233 gives 0x112233.
    return static_cast<uint32_t>(value) & 0xFFFFFFu;
}

} // namespace

std::wstring ColumnLetters(int column)
{
    // Columns count from 1; 0 and below give an empty string.
    if (column < 1)
        return {};
    if (column <= 26)
        return std::wstring(1, kLetters[column - 1]);
    // Past Z two letters are used: column 27 is index 0, giving "AA", and column 53 is index 26,
    // giving "BA".
    const int index = column - 27;
    return {kLetters[(index / 26) % 26], kLetters[index % 26]};
}

void CSheetGrid::Reset(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
    // Every cell is reset to a default SheetGridCell, and every width to kDefaultWidth.
    m_cells.assign(static_cast<size_t>(rows) * columns, SheetGridCell{});
    m_widths.assign(static_cast<size_t>(columns), kDefaultWidth);
}

const SheetGridCell& CSheetGrid::Cell(int row, int column) const
{
    // Row-major: cell (row, column) lies at row * m_columns + column, with no range check.
    return m_cells[static_cast<size_t>(row) * m_columns + column];
}

void CSheetGrid::Fill(CSpreadsheet& workbook, const Worksheet& sheet)
{
    // Both counts are capped before the header row and column are added.
    const int columns = static_cast<int>(std::min<uint32_t>(sheet.ColumnCount, kMaxCells));
    const int rows = static_cast<int>(std::min<uint32_t>(sheet.RowCount, kMaxCells));
    Reset(rows + 1, columns + 1);
    m_widths[0] = kHeaderColumnWidth;

    for (int i = 1; i <= columns; ++i) {
        SheetGridCell& header = At(0, i);
        header.Text = MakeSharedText(ColumnLetters(i));
        header.Alignment = 2;
        const auto info =
            std::find_if(sheet.ColumnInfos.begin(), sheet.ColumnInfos.end(), [&](const ColumnInfo& c) {
                // ColumnInfos ranges count from 0, so grid column i is sheet column i-1; the first
                // range that covers it wins.
                return c.FirstColumn <= i - 1 && i - 1 <= c.LastColumn;
            });
        if (info != sheet.ColumnInfos.end())
            m_widths[static_cast<size_t>(i)] = (info->Hidden & 1) ? 0 : info->Width / 30;
    }
    for (int k = 0; k <= rows; ++k) {
        SheetGridCell& header = At(k, 0);
        // Row header k shows k, so the corner cell (0,0) shows "0".
        header.Text = MakeSharedText(std::to_wstring(k));
        header.Alignment = 2;
    }

    const std::vector<RecordRef>& records = sheet.CellRecords;
    for (size_t r = 0; r < records.size(); ++r) {
        SheetCellOutput output;
        // Each record is read together with the one after it, or with null for the last.
        const RecordRef* next = r + 1 < records.size() ? &records[r + 1] : nullptr;
        workbook.GetRowCells(sheet, &records[r], next, &output);
        for (const SheetCell& source : output.Cells) {
            // Cells beyond the capped counts are dropped.
            if (source.Row + 1 > rows || source.Column + 1 > columns)
                continue;
            SheetGridCell& cell = At(source.Row + 1, source.Column + 1);
            cell.Background = ColourOf(source.BackColour);
            cell.Colour = ColourOf(source.TextColour);
            // -1, or 0xFFFF for the weight, means no value given, and the grid's default stays.
            if (source.FontHeight != -1)
                cell.FontPixelHeight = std::abs(static_cast<int>(source.FontHeight));
            if (source.FontWeight != 0xFFFF)
                cell.FontWeight = source.FontWeight;
            if (source.Italic != -1)
                cell.Italic = source.Italic != 0;
            if (source.Underline != -1)
                cell.Underline = source.Underline != 0;
            // Only HAlign 2 and 3 are kept; any other value becomes 1.
            cell.Alignment = source.HAlign == 2 || source.HAlign == 3 ? source.HAlign : 1;
            cell.Text = source.Text;
            // What the cell shows decides: a link far into a long text is not seen.
            if (cell.ShownText().find(L"http://") != std::wstring_view::npos) {
                cell.Link = true;
                cell.Underline = true;
            }
        }
    }
    // Hyperlinks name their own cells, which may lie outside the grid: those are left out.
    for (const Hyperlink& link : sheet.Hyperlinks) {
        const int row = link.FirstRow + 1;
        const int column = link.FirstColumn + 1;
        // These are grid positions, already shifted past the headers.
        if (row >= m_rows || column >= m_columns)
            continue;
        SheetGridCell& cell = At(row, column);
        // The cell's own text moves to SecondText, and the hyperlink's text is shown in its place.
        cell.SecondText = cell.Text;
        cell.Text = link.Text;
        cell.Link = true;
        cell.Underline = true;
    }
}
