#include "formats/office/Spreadsheet.h"

#include "formats/archives/ZipPartReader.h"
#include "formats/office/SpreadsheetXlsxReaders.h"
#include "formats/office/XmlPart.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tinyxml2.h>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

const char* Attribute(const XMLElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "";
}

// The value attribute ("val") of the named child; null without the child.
const char* ChildValue(const XMLElement* parent, const char* child)
{
    const XMLElement* element = parent->FirstChildElement(child);
    return element ? Attribute(element, "val") : nullptr;
}

} // namespace

int CSpreadsheet::LoadXlsx(const uint8_t* data, size_t size)
{
    CZipPartReader zip;
    if (!zip.Open(data, size))
        return -2;
    if (int r = ReadXlsxWorkbook(zip))
        return r;
    // The sheets first: their cells say which shared strings are worth keeping.
    std::vector<NamedSharedString> named;
    for (size_t i = 0; i < Worksheets.size(); ++i)
        ReadXlsxWorksheet(zip, i, named);
    if (int r = ReadXlsxSharedStrings(zip, named))
        return r;
    return ReadXlsxStyles(zip);
}

int CSpreadsheet::ReadXlsxWorkbook(CZipPartReader& zip)
{
    XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
    if (!ReadXmlPart(zip, "xl/workbook.xml", doc))
        return -2;
    const XMLElement* root = doc.FirstChildElement("workbook");
    if (!root)
        return -3;
    const XmlRelationships relationships = ReadXmlRelationships(zip, "xl/workbook.xml");
    const XMLElement* sheets = root->FirstChildElement("sheets");
    if (!sheets)
        return -4;
    if (!sheets->FirstChildElement())
        return -5;
    for (const XMLElement* sheet = sheets->FirstChildElement(); sheet; sheet = sheet->NextSiblingElement()) {
        const char* name = sheet->Attribute("name");
        const char* id = sheet->Attribute("r:id");
        if (!name || !id)
            continue;
        const auto target = relationships.find(RelationshipNumber(id));
        if (target == relationships.end() || target->second.find("worksheets") == std::string::npos)
            continue;
        auto worksheet = std::make_unique<Worksheet>();
        worksheet->Name = ondrevo::Utf8ToWide(name);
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
    bool wellFormed = true;
    const bool read = zip.ReadPartInPieces("xl/sharedStrings.xml", [&](const char* piece, size_t size) {
        wellFormed = reader.Feed(piece, size, false);
        return wellFormed && !reader.Stopped();
    });
    if (!read)
        return 0; // a workbook without texts has none
    if (wellFormed && !reader.Stopped())
        wellFormed = reader.Feed("", 0, true);
    if (!wellFormed || !reader.RootFound())
        return -7;
    if (!reader.HasItems())
        return -8;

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
                                     std::vector<NamedSharedString>& named)
{
    Worksheet& sheet = *Worksheets[sheetIndex];
    const std::string part = ondrevo::WideToUtf8(sheet.PartPath);
    CXlsxSheetReader reader(sheet, static_cast<uint16_t>(sheetIndex));
    if (!reader.ParsePart(zip, part) || !reader.RootFound()) {
        // A part that cannot be read whole shows no cells, as one that cannot be parsed at all.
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
    const XmlRelationships relationships = ReadXmlRelationships(zip, part);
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
    XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
    if (!ReadXmlPart(zip, "xl/styles.xml", doc))
        return -9;
    const XMLElement* root = doc.FirstChildElement("styleSheet");
    if (!root)
        return -10;
    const XMLElement* fonts = root->FirstChildElement("fonts");
    if (!fonts)
        return -11;
    if (!fonts->FirstChildElement("font"))
        return -12;
    for (const XMLElement* f = fonts->FirstChildElement("font"); f; f = f->NextSiblingElement("font")) {
        FontEntry font;
        if (const char* size = ChildValue(f, "sz"))
            font.Height = static_cast<int16_t>(-std::clamp(std::atof(size), 0.0, 32767.0));
        if (const char* name = ChildValue(f, "name"))
            font.Name = ondrevo::Utf8ToWide(name);
        font.NameLength = static_cast<uint8_t>(std::min<size_t>(font.Name.size(), 255));
        if (const char* charset = ChildValue(f, "charset"))
            font.Charset = static_cast<uint8_t>(std::atoi(charset));
        if (const char* family = ChildValue(f, "family"))
            font.Family = static_cast<uint8_t>(std::atoi(family));
        if (const XMLElement* colour = f->FirstChildElement("color"))
            font.Colour = static_cast<uint32_t>(std::strtoul(Attribute(colour, "rgb"), nullptr, 16));
        font.Weight = f->FirstChildElement("b") ? 700 : 400;
        if (f->FirstChildElement("i"))
            font.Options |= 0x02;
        if (f->FirstChildElement("u"))
            font.Underline = 1;
        Fonts.push_back(std::move(font));
    }

    const XMLElement* cellXfs = root->FirstChildElement("cellXfs");
    if (!cellXfs)
        return -13;
    if (!cellXfs->FirstChildElement("xf"))
        return -14;
    for (const XMLElement* x = cellXfs->FirstChildElement("xf"); x; x = x->NextSiblingElement("xf")) {
        XfEntry xf;
        xf.FormatIndex = ClampToU16(std::atof(Attribute(x, "numFmtId")));
        xf.FontIndex = static_cast<uint16_t>(ClampToU16(std::atof(Attribute(x, "fontId"))) + 1);
        xf.ProtectionAndParent =
            static_cast<uint16_t>((ClampToU16(std::atof(Attribute(x, "xfId"))) & 0x0FFF) << 4);
        if (IsXmlOn(Attribute(x, "applyNumberFormat")))
            xf.IndentAndUsed |= XfEntry::kUsesNumberFormat;
        if (IsXmlOn(Attribute(x, "applyFont")))
            xf.IndentAndUsed |= XfEntry::kUsesFont;
        if (IsXmlOn(Attribute(x, "applyAlignment")))
            xf.IndentAndUsed |= XfEntry::kUsesAlignment;
        if (const XMLElement* alignment = x->FirstChildElement("alignment")) {
            const char* horizontal = Attribute(alignment, "horizontal");
            const char* vertical = Attribute(alignment, "vertical");
            uint8_t h = 0, v = 0;
            if (std::strcmp(horizontal, "left") == 0)
                h = 1;
            else if (std::strcmp(horizontal, "center") == 0)
                h = 2;
            else if (std::strcmp(horizontal, "right") == 0)
                h = 3;
            if (std::strcmp(vertical, "center") == 0)
                v = 1;
            else if (std::strcmp(vertical, "bottom") == 0)
                v = 2;
            xf.Alignment = static_cast<uint8_t>(h | (v << 4));
        }
        XfEntries.push_back(xf);
    }
    return 0;
}
