/*
 * Holds the workbook-wide helpers (date-format indices and shared cell texts) and the load entry
 * point, which picks binary or XLSX reading by the data's first bytes. Reset empties every table
 * and reseeds the built-in date patterns, so each load starts from it and a failed load returns to
 * it.
 */
#include "formats/office/Spreadsheet.h"

#include "formats/archives/ZipPartReader.h"
#include "formats/office/CompoundFile.h"

namespace {

// Strftime patterns of the built-in date formats.
const std::pair<uint16_t, const wchar_t*> kDateFormats[] = {
    {14, L"%m/%d/%y"},           {15, L"%d-%b-%y"},    {16, L"%d-%b"},    {17, L"%b-%y"},
    {18, L"%I:%M %p"},           {19, L"%I:%M:%S %p"}, {20, L"%H:%M"},    {21, L"%H:%M:%S"},
    {22, L"%m/%d/%y %H:%M"},     {45, L"%M:%S"},       {46, L"%H:%M:%S"}, {47, L"%M:%S"},
    {165, L"%m/%d/%y %I:%M %p"},
};

} // namespace

// Accepts exactly the indices listed in kDateFormats: 45 gives true, 23 gives false.
bool IsDateFormatIndex(uint16_t index)
{
    return (index >= 14 && index <= 22) || (index >= 45 && index <= 47) || index == 165;
}

SharedText MakeSharedText(std::wstring text)
{
    // Every empty text shares one object, so no cell allocates its own empty string.
    if (text.empty())
        return EmptySharedText();
    return std::make_shared<const std::wstring>(std::move(text));
}

const SharedText& EmptySharedText()
{
    static const SharedText empty = std::make_shared<const std::wstring>();
    return empty;
}

CSpreadsheet::CSpreadsheet()
{
    Reset();
}

CSpreadsheet::~CSpreadsheet() = default;

void CSpreadsheet::Reset()
{
    Worksheets.clear();
    SharedStrings.clear();
    sharedStringIndices_.clear();
    XfRecords.clear();
    XfEntries.clear();
    NumberFormats.clear();
    Fonts.clear();
    records_.clear();
    dataReader_.Close();
    streamReader_.Close();
    compound_.reset();
    data_ = {};
    stream_ = {};
    workbookEntry_ = -1;
    workbookSize_ = 0;
    Version = VersionUnknown;
    // Reseeded on every Reset, so the built-in date patterns are present before any load adds
    // formats of its own.
    for (const auto& [index, pattern] : kDateFormats)
        NumberFormats[index] = pattern;
}

int CSpreadsheet::Load(const uint8_t* data, size_t size)
{
    Reset();
    int result = 0;
    // Set before LoadXlsx runs; if that load fails, the Reset below sets the version back to
    // unknown.
    if (StartsAsZipPackage(data, size)) {
        Version = VersionXlsx;
        result = LoadXlsx(data, size);
    } else {
        result = LoadBinary(data, size);
    }
    // A package refused at a later part has already listed sheets and strings: a failed load shows
    // none of them.
    if (result != 0)
        Reset();
    return result;
}
