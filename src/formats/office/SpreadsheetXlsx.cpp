#include "formats/office/Spreadsheet.h"

#include "formats/archives/ZipPartReader.h"
#include "formats/office/SpreadsheetXlsxReaders.h"
#include "formats/office/XmlPart.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <map>

int CSpreadsheet::LoadXlsx(const uint8_t* data, size_t size)
{
    CZipPartReader zip;
    if (!zip.Open(data, size))
        return -2;
    // Every part is read up to an amount, those of a kind read many times up to one amount for all:
    // a larger part shows what its beginning holds, and no part costs more than its amount.
    uint64_t relationshipBytesLeft = CXmlStreamParser::kMaxPartBytes;
    if (int r = ReadXlsxWorkbook(zip, relationshipBytesLeft))
        return r;
    // The sheets first: their cells say which shared strings are worth keeping.
    std::vector<NamedSharedString> named;
    uint64_t sheetBytesLeft = kMaxSheetBytes;
    for (size_t i = 0; i < Worksheets.size(); ++i)
        ReadXlsxWorksheet(zip, i, named, sheetBytesLeft, relationshipBytesLeft);
    if (int r = ReadXlsxSharedStrings(zip, named))
        return r;
    return ReadXlsxStyles(zip);
}

int CSpreadsheet::ReadXlsxWorkbook(CZipPartReader& zip, uint64_t& relationshipBytesLeft)
{
    CXlsxWorkbookReader reader(kMaxSheets);
    if (!reader.ParsePart(zip, "xl/workbook.xml"))
        return -2;
    if (!reader.RootFound())
        return -3;
    if (!reader.SheetsFound())
        return -4;
    if (!reader.HasChildren())
        return -5;
    std::vector<long> wanted;
    for (const CXlsxWorkbookReader::SheetEntry& sheet : reader.Sheets)
        wanted.push_back(sheet.RelationshipNumber);
    const XmlRelationships relationships =
        ReadXmlRelationships(zip, "xl/workbook.xml", wanted, relationshipBytesLeft);
    for (const CXlsxWorkbookReader::SheetEntry& sheet : reader.Sheets) {
        const auto target = relationships.find(sheet.RelationshipNumber);
        if (target == relationships.end() || target->second.find("worksheets") == std::string::npos)
            continue;
        auto worksheet = std::make_unique<Worksheet>();
        worksheet->Name = ondrevo::Utf8ToWide(sheet.Name);
        worksheet->PartPath = ondrevo::Utf8ToWide(target->second);
        Worksheets.push_back(std::move(worksheet));
    }
    return 0;
}

int CSpreadsheet::ReadXlsxSharedStrings(CZipPartReader& zip, const std::vector<NamedSharedString>& named)
{
    std::vector<uint64_t> wanted;
    wanted.reserve(named.size());
    for (const NamedSharedString& cell : named)
        wanted.push_back(cell.Index);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    CXlsxSharedStringsReader reader(wanted);
    if (!reader.ParsePart(zip, "xl/sharedStrings.xml"))
        return reader.Malformed() ? -7 : 0; // a workbook without a readable table has no texts
    // A table cut short keeps the texts of its beginning; the cells after it show empty.
    if (!reader.Cut()) {
        if (!reader.RootFound())
            return -7;
        if (!reader.HasItems())
            return -8;
    }

    for (size_t k = 0; k < wanted.size(); ++k) {
        if (!reader.Found[k])
            continue;
        SharedStrings.push_back(reader.Texts[k]);
        sharedStringIndices_.push_back(wanted[k]);
    }
    for (const NamedSharedString& cell : named)
        Worksheets[cell.Sheet]->XlsxCells[cell.Cell].Text = SharedString(cell.Index);
    return 0;
}

void CSpreadsheet::ReadXlsxWorksheet(CZipPartReader& zip, size_t sheetIndex,
                                     std::vector<NamedSharedString>& named, uint64_t& bytesLeft,
                                     uint64_t& relationshipBytesLeft)
{
    Worksheet& sheet = *Worksheets[sheetIndex];
    const std::string part = ondrevo::WideToUtf8(sheet.PartPath);
    CXlsxSheetReader reader(sheet, static_cast<uint16_t>(sheetIndex));
    // The sheets of a workbook are read up to a total: many sheets naming one large part would
    // otherwise read it again and again. A sheet past the total lists the cells read until then.
    if (!reader.ParsePart(zip, part, bytesLeft) || !reader.RootFound()) {
        // A part that cannot be read shows no cells, as one that cannot be parsed at all.
        sheet.RowCount = sheet.ColumnCount = 0;
        sheet.CellRecords.clear();
        sheet.XlsxCells.clear();
        sheet.ColumnInfos.clear();
        return;
    }
    for (const XlsxSharedStringCell& cell : reader.SharedStringCells)
        named.push_back({static_cast<uint32_t>(sheetIndex), cell.Cell, cell.Index});
    if (reader.Links.empty())
        return;
    std::vector<long> wanted;
    for (const XlsxLinkReference& link : reader.Links)
        wanted.push_back(link.RelationshipNumber);
    const XmlRelationships relationships = ReadXmlRelationships(zip, part, wanted, relationshipBytesLeft);
    // Each target is converted once, however many links name it.
    std::map<long, SharedText> targets;
    for (const XlsxLinkReference& link : reader.Links) {
        const auto target = relationships.find(link.RelationshipNumber);
        if (target == relationships.end())
            continue;
        SharedText& text = targets[target->first];
        if (!text)
            text = MakeSharedText(ondrevo::Utf8ToWide(target->second));
        sheet.Hyperlinks.push_back({link.Row, link.Row, link.Column, link.Column, text});
    }
}

int CSpreadsheet::ReadXlsxStyles(CZipPartReader& zip)
{
    // A cell names its style, and a style its font, by a 16-bit index: no more can be named.
    constexpr size_t kMaxStyles = 0x10000;
    CXlsxStylesReader reader(Fonts, XfEntries, kMaxStyles);
    if (!reader.ParsePart(zip, "xl/styles.xml"))
        return -9;
    if (!reader.RootFound())
        return -10;
    if (reader.Cut())
        return 0; // a part cut short gives the fonts and formats of its beginning
    if (!reader.FontsFound())
        return -11;
    if (!reader.HasFonts())
        return -12;
    if (!reader.CellFormatsFound())
        return -13;
    if (!reader.HasCellFormats())
        return -14;
    return 0;
}
