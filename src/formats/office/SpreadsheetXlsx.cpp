#include "formats/office/Spreadsheet.h"

#include "formats/archives/ZipPartReader.h"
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

bool IsOn(const char* value)
{
    return std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0;
}

uint16_t ClampToU16(double value)
{
    return static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
}

} // namespace

int CSpreadsheet::LoadXlsx(const uint8_t* data, size_t size)
{
    CZipPartReader zip;
    if (!zip.Open(data, size))
        return -2;
    if (int r = ReadXlsxWorkbook(zip))
        return r;
    if (int r = ReadXlsxSharedStrings(zip))
        return r;
    for (size_t i = 0; i < Worksheets.size(); ++i)
        ReadXlsxWorksheet(zip, i);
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

int CSpreadsheet::ReadXlsxSharedStrings(CZipPartReader& zip)
{
    std::string contents;
    if (!zip.ReadPart("xl/sharedStrings.xml", contents))
        return 0; // a workbook without texts has none
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.Parse(contents.data(), contents.size());
    const XMLElement* root = doc.Error() ? nullptr : doc.FirstChildElement("sst");
    if (!root)
        return -7;
    if (!root->FirstChildElement())
        return -8;
    for (const XMLElement* item = root->FirstChildElement(); item; item = item->NextSiblingElement()) {
        std::string text;
        if (const XMLElement* t = item->FirstChildElement("t")) {
            text = t->GetText() ? t->GetText() : "";
        } else {
            for (const XMLElement* run = item->FirstChildElement("r"); run;
                 run = run->NextSiblingElement("r"))
                if (const XMLElement* t = run->FirstChildElement("t"); t && t->GetText())
                    text += t->GetText();
        }
        SharedStrings.push_back(MakeSharedText(ondrevo::Utf8ToWide(text)));
    }
    return 0;
}

void CSpreadsheet::ReadXlsxWorksheet(CZipPartReader& zip, size_t sheetIndex)
{
    Worksheet& sheet = *Worksheets[sheetIndex];
    const std::string part = ondrevo::WideToUtf8(sheet.PartPath);
    XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
    if (!ReadXmlPart(zip, part, doc))
        return;
    const XMLElement* root = doc.FirstChildElement("worksheet");
    if (!root)
        return;
    const XmlRelationships relationships = ReadXmlRelationships(zip, part);

    if (const XMLElement* cols = root->FirstChildElement("cols")) {
        for (const XMLElement* col = cols->FirstChildElement(); col; col = col->NextSiblingElement()) {
            const char* min = col->Attribute("min");
            const char* max = col->Attribute("max");
            const char* width = col->Attribute("width");
            if (!min || !max || !width)
                continue;
            ColumnInfo info;
            info.FirstColumn = ClampToU16(std::atof(min) - 1);
            info.LastColumn = ClampToU16(std::atof(max) - 1);
            info.Width = ClampToU16(std::atof(width) * 256);
            info.Hidden = IsOn(Attribute(col, "hidden")) ? 1 : 0;
            sheet.ColumnInfos.push_back(info);
        }
    }

    if (const XMLElement* data = root->FirstChildElement("sheetData")) {
        for (const XMLElement* row = data->FirstChildElement("row"); row;
             row = row->NextSiblingElement("row")) {
            for (const XMLElement* c = row->FirstChildElement("c"); c; c = c->NextSiblingElement("c")) {
                const char* reference = c->Attribute("r");
                const XMLElement* v = c->FirstChildElement("v");
                uint32_t r = 0, column = 0;
                if (!reference || !v || !ParseCellReference(reference, r, column))
                    continue;
                if (r > kMaxRows || column > kMaxColumns)
                    continue;
                XlsxCell cell;
                cell.Row = static_cast<uint16_t>(r);
                cell.Column = static_cast<uint16_t>(column);
                const char* value = v->GetText() ? v->GetText() : "";
                if (std::strcmp(Attribute(c, "t"), "s") == 0) {
                    const unsigned long index = std::strtoul(value, nullptr, 10);
                    cell.FromSharedStrings = true;
                    cell.Text = SharedString(index);
                } else {
                    cell.Text = MakeSharedText(ondrevo::Utf8ToWide(value));
                }
                if (const char* style = c->Attribute("s"))
                    cell.Style = static_cast<int32_t>(std::clamp(std::atol(style), 0L, 0x7FFFFFFFL));
                sheet.RowCount = std::min<uint32_t>(std::max<uint32_t>(sheet.RowCount, r + 1), kMaxRows);
                sheet.ColumnCount =
                    std::min<uint32_t>(std::max<uint32_t>(sheet.ColumnCount, column + 1), kMaxColumns);
                sheet.CellRecords.push_back({kXlsxCellId, static_cast<uint16_t>(sheetIndex),
                                             static_cast<uint32_t>(sheet.XlsxCells.size())});
                sheet.XlsxCells.push_back(std::move(cell));
            }
        }
    }

    if (const XMLElement* links = root->FirstChildElement("hyperlinks")) {
        // Each target is converted once, however many links name it.
        std::map<long, SharedText> targets;
        for (const XMLElement* link = links->FirstChildElement(); link; link = link->NextSiblingElement()) {
            const char* reference = link->Attribute("ref");
            const char* id = link->Attribute("r:id");
            uint32_t r = 0, column = 0;
            if (!reference || !id || !ParseCellReference(reference, r, column) || r > 0xFFFF ||
                column > 0xFFFF)
                continue;
            const auto target = relationships.find(RelationshipNumber(id));
            if (target == relationships.end())
                continue;
            SharedText& text = targets[target->first];
            if (!text)
                text = MakeSharedText(ondrevo::Utf8ToWide(target->second));
            const auto row16 = static_cast<uint16_t>(r);
            const auto column16 = static_cast<uint16_t>(column);
            sheet.Hyperlinks.push_back({row16, row16, column16, column16, text});
        }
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
        if (IsOn(Attribute(x, "applyNumberFormat")))
            xf.IndentAndUsed |= XfEntry::kUsesNumberFormat;
        if (IsOn(Attribute(x, "applyFont")))
            xf.IndentAndUsed |= XfEntry::kUsesFont;
        if (IsOn(Attribute(x, "applyAlignment")))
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
