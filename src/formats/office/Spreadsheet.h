#pragma once

#include "filesystems/DataReader.h"
#include "formats/office/BiffStringReader.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCompoundFile;
class CZipPartReader;

// A cell's text, held once and shared: a shared string named by thousands of cells, or a link
// target named by many links, is never copied. Never null: an empty text is one shared empty string.
using SharedText = std::shared_ptr<const std::wstring>;
SharedText MakeSharedText(std::wstring text);
const SharedText& EmptySharedText();

// One record of a binary workbook stream, or one cell of an XLSX sheet (Id kXlsxCellId, the
// sheet's index as Length, the cell's index in that sheet's XlsxCells as DataOffset).
struct RecordRef
{
    uint16_t Id = 0;
    uint16_t Length = 0;
    uint32_t DataOffset = 0;
};

// A font as the first 15 bytes of a binary FONT record hold it, with its name and XLSX colour.
struct FontEntry
{
    int16_t Height = 0;   // minus the point size
    uint16_t Options = 0; // bit 1 italic
    uint16_t ColourIndex = 0;
    uint16_t Weight = 0;
    uint16_t Escapement = 0;
    uint8_t Underline = 0;
    uint8_t Family = 0;
    uint8_t Charset = 0;
    uint8_t Reserved = 0;
    uint8_t NameLength = 0;
    uint32_t Colour = 0; // the XLSX "rgb" value as read; 0 for binary fonts
    std::wstring Name;
};

// A cell format in the 20-byte BIFF8 XF layout.
struct XfEntry
{
    static constexpr uint16_t kUsesNumberFormat = 0x400;
    static constexpr uint16_t kUsesFont = 0x800;
    static constexpr uint16_t kUsesAlignment = 0x1000;

    uint16_t FontIndex = 0;
    uint16_t FormatIndex = 0;
    uint16_t ProtectionAndParent = 0; // bits 4-15: the parent style
    uint8_t Alignment = 0;            // bits 0-2 horizontal, 4-6 vertical
    uint8_t Rotation = 0;
    uint16_t IndentAndUsed = 0;
    uint8_t BordersAndColours[10] = {};
};

struct XlsxCell
{
    uint16_t Row = 0;
    uint16_t Column = 0;
    bool FromSharedStrings = false;
    int32_t Style = -1;
    SharedText Text = EmptySharedText(); // the shared string itself when FromSharedStrings
};

struct ColumnInfo
{
    uint16_t FirstColumn = 0;
    uint16_t LastColumn = 0;
    uint16_t Width = 0;  // 1/256 of a character
    uint16_t Hidden = 0; // bit 0
    uint16_t XfIndex = 0;
    uint16_t Options = 0;
};

struct Hyperlink
{
    uint16_t FirstRow = 0;
    uint16_t LastRow = 0;
    uint16_t FirstColumn = 0;
    uint16_t LastColumn = 0;
    SharedText Text = EmptySharedText();
};

struct Worksheet
{
    std::wstring Name;
    std::wstring PartPath; // XLSX
    uint32_t FirstRow = 0;
    uint32_t RowCount = 0; // at most kMaxRows
    uint32_t ColumnCount = 0;
    std::vector<RecordRef> CellRecords; // in stream order
    std::vector<XlsxCell> XlsxCells;
    std::vector<ColumnInfo> ColumnInfos;
    std::vector<Hyperlink> Hyperlinks;
};

// What GetRowCells hands to the table preview.
struct SheetCell
{
    uint16_t Row = 0;
    uint16_t Column = 0;
    int32_t TextColour = -1;
    int32_t BackColour = -1;
    int16_t FontHeight = -1;
    uint16_t FontWeight = 0xFFFF;
    int16_t Italic = -1;
    int16_t Underline = -1;
    uint16_t HAlign = 0;                 // 0 general, 1 left, 2 centre, 3 right
    uint16_t VAlign = 0;                 // 0 top, 1 centre, 2 bottom
    SharedText Text = EmptySharedText(); // a shared string's cell shares the workbook's one
};

// The cells GetRowCells produced and the range they span (-1 while empty).
struct SheetCellOutput
{
    std::vector<SheetCell> Cells;
    int32_t FirstRow = -1;
    int32_t LastRow = -1;
    int32_t FirstColumn = -1;
    int32_t LastColumn = -1;
};

// Format indices whose numbers are dates: 14-22, 45-47 and 165.
bool IsDateFormatIndex(uint16_t index);

enum SpreadsheetVersion : int32_t {
    VersionUnknown = -1,
    VersionBiff2 = 0,
    VersionBiff3 = 1,
    VersionBiff4 = 2,
    VersionBiff5 = 3,
    VersionBiff8 = 4,
    VersionXlsx = 5,
};

// Reads a workbook held in memory, a binary one (the "Workbook" stream of a compound file) or an
// Office Open XML package, into sheets of cell references, and turns one reference at a time into
// displayable cells for the table preview. Values only: formulas show their cached results.
class CSpreadsheet
{
public:
    static constexpr uint32_t kMaxRows = 4095;
    static constexpr uint32_t kMaxColumns = 4095;
    static constexpr uint64_t kMaxDataBytes = 0x8000000;
    static constexpr uint64_t kMaxStreamBytes = 0x4000000;
    static constexpr uint16_t kXlsxCellId = 0x7777;
    // A cell shows at most this many characters: a shared string keeps no more of its text.
    static constexpr size_t kMaxCellText = 4096;
    // An XLSX sheet lists at most this many cells: more than 255 rows of 4095 columns, all the
    // table preview can show of a sheet whose cells come row by row, as writers store them.
    static constexpr size_t kMaxSheetCells = size_t{1} << 20;
    // A workbook, binary or XLSX, lists at most this many worksheets (each one a tab of the
    // preview); an XLSX workbook reads at most this much of their parts in all.
    static constexpr size_t kMaxSheets = 1024;
    static constexpr uint64_t kMaxSheetBytes = uint64_t{128} << 20;

    CSpreadsheet();
    ~CSpreadsheet();
    CSpreadsheet(const CSpreadsheet&) = delete;
    CSpreadsheet& operator=(const CSpreadsheet&) = delete;

    // 0 loaded. Binary: -2 no data or above 128 MiB; -3 no memory; -4 not a compound file;
    // -5 no "Workbook" stream; -6 stream empty or above 64 MiB; -7 no memory for it; -8 stream
    // not read. XLSX: -2 workbook part missing or damaged; -3 no "workbook"; -4 no "sheets";
    // -5 no sheet; -7 no "sst"; -8 "sst" empty; -9 styles part missing or damaged;
    // -10 no "styleSheet"; -11 no "fonts"; -12 no "font"; -13 no "cellXfs"; -14 no "xf". A failed
    // load leaves the workbook as Reset does.
    int Load(const uint8_t* data, size_t size);

    // Appends the cells of one record to out; 0 (also when the cell lies outside the sheet),
    // -1 no record or output, -2 a record that holds no displayable value.
    int GetRowCells(const Worksheet& sheet, const RecordRef* record, const RecordRef* nextRecord,
                    SheetCellOutput* out);

    void Reset();

    std::vector<std::unique_ptr<Worksheet>> Worksheets;
    // The shared strings the cells name, in the order of the file's table, each cut to
    // kMaxCellText characters: a table of millions of strings keeps only those a cell can show.
    std::vector<SharedText> SharedStrings;
    std::vector<RecordRef> XfRecords; // binary
    std::vector<XfEntry> XfEntries;   // XLSX
    std::map<uint16_t, std::wstring> NumberFormats;
    std::vector<FontEntry> Fonts;
    int32_t Version = VersionUnknown;

    // The whole record index of the binary stream.
    const std::vector<RecordRef>& Records() const { return records_; }

private:
    int LoadBinary(const uint8_t* data, size_t size);
    void LoadWorkbookStream();
    void ReadBoundSheet(const RecordRef& record, std::vector<std::wstring>& names);
    void ReadCellRecord(Worksheet& sheet, const RecordRef& record);
    void ReadHyperlink(Worksheet& sheet, const RecordRef& record);
    void ReadFont(const RecordRef& record);
    void ReadFormat(const RecordRef& record);
    std::vector<uint64_t> NamedSharedStrings();
    // Reads the table at records_[sstIndex], its strings numbered from base on; the count read.
    uint64_t ReadSharedStrings(size_t sstIndex, uint64_t base, const std::vector<uint64_t>& wanted);

    // An XLSX cell that names a shared string, whose text is read after the sheets.
    struct NamedSharedString
    {
        uint32_t Sheet;
        uint32_t Cell;
        uint64_t Index;
    };
    int LoadXlsx(const uint8_t* data, size_t size);
    int ReadXlsxWorkbook(CZipPartReader& zip, uint64_t& relationshipBytesLeft);
    int ReadXlsxSharedStrings(CZipPartReader& zip, const std::vector<NamedSharedString>& named);
    // Reads at most bytesLeft of the sheet's part, and takes what it read from bytesLeft; the same
    // with relationshipBytesLeft for the part's relationships.
    void ReadXlsxWorksheet(CZipPartReader& zip, size_t sheetIndex, std::vector<NamedSharedString>& named,
                           uint64_t& bytesLeft, uint64_t& relationshipBytesLeft);
    int ReadXlsxStyles(CZipPartReader& zip);

    // A view of one record's data: reads past its end give the filler.
    CDataReader& RecordData(const RecordRef& record);
    // The record's bytes from offset on (cut at the stream's end), for its strings.
    CBiffStringReader StringsAt(const RecordRef& record, uint32_t offset) const;
    std::wstring ReadRecordString(const RecordRef& record, uint32_t offset, bool shortCount) const;
    bool ReadXf(uint16_t index, XfEntry& xf);
    void ApplyStyle(uint16_t xfIndex, SheetCell& cell);
    std::wstring NumberText(double value, uint16_t xfIndex);
    std::wstring FormulaText(const RecordRef& record, const RecordRef* nextRecord, uint16_t xf);
    bool FormatDate(double value, uint16_t formatIndex, std::wstring& text);
    void AddCell(const Worksheet& sheet, uint16_t row, uint16_t column, uint16_t xfIndex, SharedText text,
                 bool rightAligned, SheetCellOutput& out);
    const SharedText& SharedString(uint64_t index) const;
    void AddXlsxCell(const Worksheet& sheet, const RecordRef& record, SheetCellOutput& out);

    std::vector<RecordRef> records_;
    std::vector<uint64_t> sharedStringIndices_; // sorted, one per SharedStrings entry
    std::unique_ptr<CCompoundFile> compound_;
    std::vector<uint8_t> data_;
    CDataReader dataReader_;
    std::vector<uint8_t> stream_;
    CDataReader streamReader_;
    int32_t workbookEntry_ = -1;
    uint32_t workbookSize_ = 0;
};
