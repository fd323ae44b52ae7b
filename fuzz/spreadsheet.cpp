// Workbooks for the table preview: BIFF streams of compound files and XLSX packages, then every
// cell record turned into displayable cells.
#include "FuzzSupport.h"

#include "formats/office/Spreadsheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSpreadsheet sheet;
    if (sheet.Load(data, size) != 0)
        return 0;
    for (const auto& worksheet : sheet.Worksheets) {
        SheetCellOutput out;
        const std::vector<RecordRef>& records = worksheet->CellRecords;
        for (size_t i = 0; i < records.size() && i < 4096; ++i)
            sheet.GetRowCells(*worksheet, &records[i], i + 1 < records.size() ? &records[i + 1] : nullptr,
                              &out);
    }
    return 0;
}
