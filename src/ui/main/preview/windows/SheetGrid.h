#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/office/Spreadsheet.h"

// One cell of the table preview's grid, as the fill rules leave it. Its texts are shared with the
// workbook, never copied: one shared string may be named by every cell of the grid.
struct SheetGridCell
{
    // A cell shows at most this many characters of its text; a shared string may hold a million.
    static constexpr size_t kMaxShownText = 4096;

    SharedText Text = EmptySharedText();
    SharedText SecondText = EmptySharedText(); // a hyperlink cell's previous text
    std::optional<uint32_t> Colour;            // 0xRRGGBB
    std::optional<uint32_t> Background;
    std::optional<int> FontPixelHeight;
    std::optional<int> FontWeight;
    std::optional<bool> Italic;
    std::optional<bool> Underline;
    int Alignment = 1; // 1 left, 2 centre, 3 right
    bool Link = false;

    // What the cell and its tip show: the start of each text.
    std::wstring_view ShownText() const { return Shown(*Text); }
    std::wstring_view ShownSecondText() const { return Shown(*SecondText); }

private:
    static std::wstring_view Shown(const std::wstring& text)
    {
        return std::wstring_view(text).substr(0, kMaxShownText);
    }
};

// The grid of one worksheet, free of widgets: row 0 and column 0 are the fixed headers.
class CSheetGrid
{
public:
    static constexpr int kMaxCells = 255;
    static constexpr int kHeaderColumnWidth = 50;
    static constexpr int kDefaultWidth = -1; // the view's default column width

    // Fills the grid from the sheet with the preview's rules (at most 255 rows and columns).
    void Fill(CSpreadsheet& workbook, const Worksheet& sheet);

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    const SheetGridCell& Cell(int row, int column) const;
    // Pixels; kDefaultWidth where no column information applies; 0 for a hidden column.
    int ColumnWidth(int column) const { return m_widths[static_cast<size_t>(column)]; }

private:
    SheetGridCell& At(int row, int column) { return m_cells[static_cast<size_t>(row) * m_columns + column]; }
    void Reset(int rows, int columns);

    int m_rows = 0;
    int m_columns = 0;
    std::vector<SheetGridCell> m_cells;
    std::vector<int> m_widths;
};

// The spreadsheet's column letters for 1-based column i: A..Z, then AA.. (255 is IU).
std::wstring ColumnLetters(int column);
