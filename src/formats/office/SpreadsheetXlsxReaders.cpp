/*
 * Turns the worksheet, shared-string, workbook and styles parts of an XLSX package into sheet
 * cells, string texts, sheet entries and font and cell-format lists. Each reader reacts to start,
 * end and character events from CXmlStreamParser instead of holding a tree. Each keeps its own
 * element depth, stops the parse at depth 1 when the root name is wrong, and picks sections and
 * children by fixed depths below the root. CCellTextBuilder gathers cell and string texts up to
 * CSpreadsheet::kMaxCellText characters. CStringItemText makes the "t" or "r" choice of a string
 * item, for the sheet reader's inline strings and for each wanted shared-string item. A
 * shared-string cell is listed without text and its index noted, so the shared-string reader can
 * fill it in afterwards.
 */
#include "formats/office/SpreadsheetXlsxReaders.h"

#include "formats/office/XmlPart.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// White space as the tree parser of the other parts collapses it.
bool IsWhiteSpace(char c)
{
    // Bytes are compared as char, so the bytes of multi-byte UTF-8 sequences never match and are
    // always kept as text.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsNamed(const char* name, const char* expected)
{
    return std::strcmp(name, expected) == 0;
}

// An element of the spreadsheet vocabulary, under whatever prefix the part gives it.
bool IsNamed(const XmlName& name, const char* local)
{
    // IsXmlName also accepts a name in no namespace here, so an undeclared "row" matches as well
    // as "x:row" with x bound to the spreadsheet URI.
    return IsXmlName(name, XmlNamespace::Spreadsheet, local);
}

const char* Text(const char* value)
{
    // Lets a missing attribute be compared and converted as an empty string: atof("") gives 0 and
    // IsXmlOn("") false.
    return value ? value : "";
}

} // namespace

bool IsXmlOn(const char* value)
{
    // Only these exact spellings turn a flag on; "True", "on" or a missing attribute passed as ""
    // read as off.
    return std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0;
}

uint16_t ClampToU16(double value)
{
    // Clamped first, then truncated toward zero: 12.7 gives 12, -3 gives 0 and 70000 gives 65535.
    return static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
}

void CCellTextBuilder::Clear()
{
    text_.clear();
    characters_ = 0;
    pendingSpace_ = false;
    lastTaken_ = false;
    full_ = false;
}

// Counts characters rather than bytes: only a byte not of the form 10xxxxxx begins a character and
// counts against the cap.
void CCellTextBuilder::Put(char c)
{
    // A UTF-8 continuation byte goes with the character it continues.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
        // lastTaken_ tells whether this sequence's lead byte was kept, so a refused character
        // loses its continuation bytes too and no partial UTF-8 sequence is stored.
        if (lastTaken_)
            text_.push_back(c);
        return;
    }
    lastTaken_ = characters_ < CSpreadsheet::kMaxCellText;
    // The first character past the cap sets full_, which ends Append's loop; nothing more is taken
    // until Clear.
    if (!lastTaken_) {
        full_ = true;
        return;
    }
    ++characters_;
    text_.push_back(c);
}

void CCellTextBuilder::Append(const char* text, size_t size)
{
    for (size_t i = 0; i < size && !full_; ++i) {
        const char c = text[i];
        // With collapsing, a white-space run only marks a space as pending, written just before
        // the next non-space character. It stays unmarked while text_ is empty, so leading white
        // space vanishes, and a trailing run is never written: "  a \n b  " gives "a b".
        if (collapse_ && IsWhiteSpace(c)) {
            pendingSpace_ = !text_.empty();
            continue;
        }
        if (pendingSpace_) {
            pendingSpace_ = false;
            // The pending space goes through Put, so it counts toward the cap like any other
            // character.
            Put(' ');
        }
        Put(c);
    }
}

void CStringItemText::Begin()
{
    // Resets every flag and both builders so one object can be reused for each item or inline
    // string.
    textSeen_ = inText_ = inRun_ = runTextSeen_ = inRunText_ = textClosed_ = false;
    text_.Clear();
    runs_.Clear();
}

void CStringItemText::Start(const XmlName& name, int depth)
{
    // A child element inside the taken "t" (depth 2 under the item) or a run's "t" (depth 3) stops
    // that "t"'s remaining text; the flag clears only when another "t" begins.
    if ((inText_ && depth > 1) || (inRunText_ && depth > 2))
        textClosed_ = true;
    if (depth == 1) {
        // Only the first direct "t" is taken; a later one sets no flag, so its characters are
        // ignored.
        if (!textSeen_ && IsNamed(name, "t")) {
            textSeen_ = true;
            inText_ = true;
            textClosed_ = false;
        }
        // Every direct child resets the run state, so a depth-2 "t" is taken only under an "r",
        // and only the first "t" of each run.
        inRun_ = IsNamed(name, "r");
        runTextSeen_ = false;
    } else if (depth == 2 && inRun_ && !runTextSeen_ && IsNamed(name, "t")) {
        runTextSeen_ = true;
        inRunText_ = true;
        textClosed_ = false;
    }
}

void CStringItemText::End(int depth)
{
    if (depth == 1) {
        inText_ = false;
        inRun_ = false;
    } else if (depth == 2) {
        inRunText_ = false;
    }
}

// Characters directly in the open "t" go to text_, those directly in a run's "t" to runs_; Utf8
// prefers text_ whenever a direct "t" was seen, even if runs came first.
void CStringItemText::Characters(const char* text, size_t size, int depth)
{
    if (textClosed_)
        return;
    if (inText_ && depth == 1)
        text_.Append(text, size);
    else if (inRunText_ && depth == 2)
        runs_.Append(text, size);
}

// Depth 1 is the root, 2 its sections, 3 a section's children, 4 a row's cells, 5 a cell's "v" or
// "is"; deeper elements are either inside a value or handed to the inline string item.
void CXlsxSheetReader::OnElementStart(const XmlName& name, const char** attributes)
{
    ++depth_;
    switch (depth_) {
    case 1:
        // RootFound lets the caller tell a wrong root from an empty sheet.
        rootFound_ = IsNamed(name, "worksheet");
        if (!rootFound_)
            Stop();
        return;
    case 2:
        // The first of each section counts, as a reader asking for the first child by name finds.
        section_ = Section::None;
        if (!columnsSeen_ && IsNamed(name, "cols")) {
            columnsSeen_ = true;
            section_ = Section::Columns;
        } else if (!dataSeen_ && IsNamed(name, "sheetData")) {
            dataSeen_ = true;
            section_ = Section::Data;
        } else if (!linksSeen_ && IsNamed(name, "hyperlinks")) {
            linksSeen_ = true;
            section_ = Section::Links;
        }
        return;
    case 3:
        // Each child of the chosen "cols" or "hyperlinks" is read from its attributes, whatever
        // its name.
        if (section_ == Section::Columns)
            ReadColumn(attributes);
        else if (section_ == Section::Links)
            ReadLink(attributes);
        // Set for every depth-3 element, so cells are read only under a "row" of the first
        // "sheetData".
        inRow_ = section_ == Section::Data && IsNamed(name, "row");
        return;
    case 4:
        if (inRow_ && IsNamed(name, "c"))
            StartCell(attributes);
        return;
    case 5:
        // Only a cell's first "v" is taken; clearing value_ here drops text left from an earlier
        // cell.
        if (inCell_ && !valueSeen_ && IsNamed(name, "v")) {
            valueSeen_ = true;
            inValue_ = true;
            valueClosed_ = false;
            value_.Clear();
        } else if (inCell_ && inlineString_ && !inlineSeen_ && IsNamed(name, "is")) {
            inlineSeen_ = true;
            inInline_ = true;
            inline_.Begin();
        }
        return;
    default:
        // Once set, valueClosed_ keeps OnCharacters from taking any more of this "v".
        if (inValue_)
            valueClosed_ = true;
        else if (inInline_)
            inline_.Start(name, depth_ - 5);
        return;
    }
}

void CXlsxSheetReader::OnElementEnd(const XmlName&)
{
    // Ends below the "is" are forwarded before depth_ drops, with the same relative depth as the
    // matching start.
    if (depth_ > 5 && inInline_)
        inline_.End(depth_ - 5);
    if (depth_ == 5) {
        inValue_ = false;
        inInline_ = false;
    } else if (depth_ == 4 && inCell_)
        FinishCell();
    else if (depth_ == 3)
        inRow_ = false;
    else if (depth_ == 2)
        section_ = Section::None;
    --depth_;
}

void CXlsxSheetReader::OnCharacters(const char* text, size_t size)
{
    // The depth test keeps text that follows a nested element inside "v", and text between a
    // cell's children, out of the value.
    if (inValue_ && depth_ == 5 && !valueClosed_)
        value_.Append(text, size);
    else if (inInline_ && depth_ > 5)
        inline_.Characters(text, size, depth_ - 5);
}

void CXlsxSheetReader::ReadColumn(const char** attributes)
{
    // Columns are 1-based in the part and 0-based here: min="1" max="3" width="8.5" gives columns
    // 0 to 2 and width 2176 (8.5 × 256).
    const char* min = Attribute(attributes, "min");
    const char* max = Attribute(attributes, "max");
    const char* width = Attribute(attributes, "width");
    if (!min || !max || !width)
        return;
    ColumnInfo info;
    info.FirstColumn = ClampToU16(std::atof(min) - 1);
    info.LastColumn = ClampToU16(std::atof(max) - 1);
    info.Width = ClampToU16(std::atof(width) * 256);
    info.Hidden = IsXmlOn(Text(Attribute(attributes, "hidden"))) ? 1 : 0;
    sheet_.ColumnInfos.push_back(info);
}

void CXlsxSheetReader::ReadLink(const char** attributes)
{
    const char* reference = Attribute(attributes, "ref");
    const char* id = Attribute(attributes, XmlNamespace::Relationships, "id");
    uint32_t row = 0, column = 0;
    // A range such as "A1:B2" fails ParseCellReference at the colon, so only one-cell links are
    // kept; r:id must carry a prefix.
    if (!reference || !id || !ParseCellReference(reference, row, column) || row > 0xFFFF || column > 0xFFFF)
        return;
    // The number is the id after its first three characters, "rId4" giving 4; the target is looked
    // up later.
    Links.push_back({static_cast<uint16_t>(row), static_cast<uint16_t>(column), RelationshipNumber(id)});
}

void CXlsxSheetReader::StartCell(const char** attributes)
{
    // Resets the per-cell flags so a cell never inherits the previous cell's value.
    inCell_ = true;
    valueSeen_ = false;
    inlineSeen_ = false;
    const char* reference = Attribute(attributes, "r");
    // A missing or malformed "r" leaves referenceValid_ false, and FinishCell then drops the cell;
    // no position is inferred from neighbours.
    referenceValid_ = reference && ParseCellReference(reference, row_, column_);
    const char* type = Text(Attribute(attributes, "t"));
    // Any other type, or none, keeps the "v" text as it stands.
    sharedString_ = IsNamed(type, "s");
    inlineString_ = IsNamed(type, "inlineStr");
    const char* style = Attribute(attributes, "s");
    hasStyle_ = style != nullptr;
    // The style index is clamped into int32 range, s="-2" giving 0; -1 marks a cell without one.
    style_ = style ? static_cast<int32_t>(std::clamp(std::atol(style), 0L, 0x7FFFFFFFL)) : -1;
}

void CXlsxSheetReader::FinishCell()
{
    inCell_ = false;
    // Inline-string cells need an "is" and others a "v"; a cell with neither, such as an empty
    // styled cell, is not listed.
    const bool hasText = inlineString_ ? inlineSeen_ : valueSeen_;
    if (!referenceValid_ || !hasText || row_ > CSpreadsheet::kMaxRows ||
        column_ > CSpreadsheet::kMaxColumns || sheet_.XlsxCells.size() >= CSpreadsheet::kMaxSheetCells)
        return;
    XlsxCell cell;
    cell.Row = static_cast<uint16_t>(row_);
    cell.Column = static_cast<uint16_t>(column_);
    // Taken before the push, so it is the new cell's position in XlsxCells, also used by its
    // CellRecords entry and its SharedStringCells entry.
    const auto cellIndex = static_cast<uint32_t>(sheet_.XlsxCells.size());
    if (sharedString_) {
        cell.FromSharedStrings = true;
        // value_ collapses white space, so " 12 " parses as 12; a non-numeric value gives index 0.
        SharedStringCells.push_back({cellIndex, std::strtoul(value_.Utf8().c_str(), nullptr, 10)});
    } else {
        cell.Text = MakeSharedText(ondrevo::Utf8ToWide(inlineString_ ? inline_.Utf8() : value_.Utf8()));
    }
    cell.Style = hasStyle_ ? style_ : -1;
    // Counts are one past the highest index, capped: cell "C10" (row 9, column 2) makes RowCount
    // at least 10 and ColumnCount at least 3.
    sheet_.RowCount =
        std::min<uint32_t>(std::max<uint32_t>(sheet_.RowCount, row_ + 1), CSpreadsheet::kMaxRows);
    sheet_.ColumnCount =
        std::min<uint32_t>(std::max<uint32_t>(sheet_.ColumnCount, column_ + 1), CSpreadsheet::kMaxColumns);
    sheet_.CellRecords.push_back({CSpreadsheet::kXlsxCellId, sheetIndex_, cellIndex});
    sheet_.XlsxCells.push_back(std::move(cell));
}

// Wanted is held by reference, so the vector passed in must outlive the reader; Texts and Found
// get one slot per wanted index.
CXlsxSharedStringsReader::CXlsxSharedStringsReader(const std::vector<uint64_t>& wanted)
    : Wanted(wanted), Texts(wanted.size(), EmptySharedText()), Found(wanted.size(), false)
{
}

void CXlsxSharedStringsReader::OnElementStart(const XmlName& name, const char**)
{
    ++depth_;
    switch (depth_) {
    case 1:
        rootFound_ = IsNamed(name, "sst");
        if (!rootFound_)
            Stop();
        return;
    case 2:
        // Every child of the table is an item and keeps its index, whatever its name.
        if (next_ >= Wanted.size()) {
            ++items_;
            Stop(); // nothing after this item is wanted
            return;
        }
        // Relies on Wanted being sorted and unique, since next_ moves only when its item is read:
        // Wanted {0, 3} takes items 0 and 3 and skips 1 and 2, while a repeated index never
        // matches again and its Found slot stays false.
        wantedItem_ = Wanted[next_] == items_++;
        item_.Begin();
        return;
    default:
        if (wantedItem_)
            item_.Start(name, depth_ - 2);
        return;
    }
}

void CXlsxSharedStringsReader::OnElementEnd(const XmlName&)
{
    if (depth_ == 2 && wantedItem_) {
        // Stored when the item ends, once all its "t" or run text has arrived.
        Texts[next_] = MakeSharedText(ondrevo::Utf8ToWide(item_.Utf8()));
        Found[next_] = true;
        wantedItem_ = false;
        if (++next_ == Wanted.size())
            Stop();
    } else if (depth_ > 2 && wantedItem_) {
        item_.End(depth_ - 2);
    }
    --depth_;
}

void CXlsxSharedStringsReader::OnCharacters(const char* text, size_t size)
{
    if (wantedItem_ && depth_ > 2)
        item_.Characters(text, size, depth_ - 2);
}

void CXlsxWorkbookReader::OnElementStart(const XmlName& name, const char** attributes)
{
    ++depth_;
    if (depth_ == 1) {
        rootFound_ = IsNamed(name, "workbook");
        if (!rootFound_)
            Stop();
    } else if (depth_ == 2 && !sheetsFound_ && IsNamed(name, "sheets")) {
        // Only the first "sheets" is read; inSheets_ ends with it at depth 2.
        sheetsFound_ = inSheets_ = true;
    } else if (depth_ == 3 && inSheets_) {
        // Every child counts for HasChildren, including one skipped for lacking a name or r:id.
        ++children_;
        const char* sheetName = Attribute(attributes, "name");
        const char* id = Attribute(attributes, XmlNamespace::Relationships, "id");
        if (!sheetName || !id)
            return;
        Sheets.push_back({sheetName, RelationshipNumber(id)});
        // Checked after the push, so with a nonzero limit at most maxSheets_ entries are kept.
        if (Sheets.size() >= maxSheets_)
            Stop();
    }
}

void CXlsxWorkbookReader::OnElementEnd(const XmlName&)
{
    if (depth_ == 2)
        inSheets_ = false;
    --depth_;
}

namespace {

// Bits of seenProperties_, one per font child name plus the xf's alignment, so each is read from
// its first occurrence only.
enum FontProperty : unsigned {
    kSize = 1,
    kName = 2,
    kCharset = 4,
    kFamily = 8,
    kColour = 16,
    kBold = 32,
    kItalic = 64,
    kUnderline = 128,
    kAlignment = 256,
};

// value(name) gives an attribute of the "xf" element, "" when it has none.
template <class AttributeValue> XfEntry CellFormat(const AttributeValue& value)
{
    XfEntry xf;
    xf.FormatIndex = ClampToU16(std::atof(value("numFmtId")));
    xf.FontIndex = static_cast<uint16_t>(ClampToU16(std::atof(value("fontId"))) + 1);
    // The parent xfId keeps its low 12 bits, shifted up by four: xfId="3" gives 0x0030,
    // xfId="4097" gives 0x0010.
    xf.ProtectionAndParent = static_cast<uint16_t>((ClampToU16(std::atof(value("xfId"))) & 0x0FFF) << 4);
    if (IsXmlOn(value("applyNumberFormat")))
        xf.IndentAndUsed |= XfEntry::kUsesNumberFormat;
    if (IsXmlOn(value("applyFont")))
        xf.IndentAndUsed |= XfEntry::kUsesFont;
    if (IsXmlOn(value("applyAlignment")))
        xf.IndentAndUsed |= XfEntry::kUsesAlignment;
    return xf;
}

uint8_t Alignment(const char* horizontal, const char* vertical)
{
    // Horizontal goes in the low four bits, vertical in the high four: "center" with "bottom"
    // gives 0x22; other values such as "justify" or "top" give 0.
    uint8_t h = 0, v = 0;
    if (IsNamed(horizontal, "left"))
        h = 1;
    else if (IsNamed(horizontal, "center"))
        h = 2;
    else if (IsNamed(horizontal, "right"))
        h = 3;
    if (IsNamed(vertical, "center"))
        v = 1;
    else if (IsNamed(vertical, "bottom"))
        v = 2;
    return static_cast<uint8_t>(h | (v << 4));
}

} // namespace

void CXlsxStylesReader::OnElementStart(const XmlName& name, const char** attributes)
{
    ++depth_;
    switch (depth_) {
    case 1:
        rootFound_ = IsNamed(name, "styleSheet");
        if (!rootFound_)
            Stop();
        return;
    case 2:
        section_ = Section::None;
        if (!fontsFound_ && IsNamed(name, "fonts")) {
            fontsFound_ = true;
            section_ = Section::Fonts;
        } else if (!cellXfsFound_ && IsNamed(name, "cellXfs")) {
            cellXfsFound_ = true;
            section_ = Section::CellFormats;
        }
        return;
    case 3:
        // Reset at each depth-3 element, so the children of an unrecognised element, or of one
        // past maxEntries_, are ignored.
        keeping_ = false;
        seenProperties_ = 0;
        if (section_ == Section::Fonts && IsNamed(name, "font")) {
            // Counted even past the cap, so HasFonts and HasCellFormats describe the part and not
            // only what was kept.
            ++fontCount_;
            keeping_ = fonts_.size() < maxEntries_;
            if (keeping_) {
                fonts_.emplace_back();
                fonts_.back().Weight = 400;
            }
        } else if (section_ == Section::CellFormats && IsNamed(name, "xf")) {
            ++xfCount_;
            keeping_ = xfs_.size() < maxEntries_;
            if (keeping_)
                xfs_.push_back(CellFormat([&](const char* a) { return Text(Attribute(attributes, a)); }));
        }
        return;
    case 4:
        if (!keeping_)
            return;
        if (section_ == Section::Fonts) {
            ReadFontProperty(name, attributes);
        } else if (IsNamed(name, "alignment") && !(seenProperties_ & kAlignment)) {
            seenProperties_ |= kAlignment;
            xfs_.back().Alignment =
                Alignment(Text(Attribute(attributes, "horizontal")), Text(Attribute(attributes, "vertical")));
        }
        return;
    default:
        return;
    }
}

// The first child of each name counts, as a reader asking for the first child by name finds.
void CXlsxStylesReader::ReadFontProperty(const XmlName& name, const char** attributes)
{
    // Underline is the only table entry that reaches the default case, as alignment is not listed.
    static const std::pair<const char*, FontProperty> kProperties[] = {
        {"sz", kSize},      {"name", kName}, {"charset", kCharset}, {"family", kFamily},
        {"color", kColour}, {"b", kBold},    {"i", kItalic},        {"u", kUnderline},
    };
    const auto property = std::find_if(std::begin(kProperties), std::end(kProperties),
                                       [&](const auto& p) { return IsNamed(name, p.first); });
    if (property == std::end(kProperties) || (seenProperties_ & property->second))
        return;
    seenProperties_ |= property->second;
    FontEntry& font = fonts_.back();
    const char* value = Text(Attribute(attributes, "val"));
    switch (property->second) {
    case kSize:
        // Heights are stored negated and truncated: sz="11.5" gives -11.
        font.Height = static_cast<int16_t>(-std::clamp(std::atof(value), 0.0, 32767.0));
        break;
    case kName:
        font.Name = ondrevo::Utf8ToWide(value);
        // NameLength counts wide characters and stops at 255; Name keeps the whole string.
        font.NameLength = static_cast<uint8_t>(std::min<size_t>(font.Name.size(), 255));
        break;
    case kCharset:
        // The int wraps into a byte: charset="300" gives 44.
        font.Charset = static_cast<uint8_t>(std::atoi(value));
        break;
    case kFamily:
        font.Family = static_cast<uint8_t>(std::atoi(value));
        break;
    case kColour:
        // Read as hex from "rgb", not "val": rgb="FF00FF00" gives 0xFF00FF00, and a colour without
        // "rgb" gives 0.
        font.Colour = static_cast<uint32_t>(std::strtoul(Text(Attribute(attributes, "rgb")), nullptr, 16));
        break;
    case kBold:
        font.Weight = 700;
        break;
    case kItalic:
        font.Options |= 0x02;
        break;
    default:
        font.Underline = 1;
        break;
    }
}

void CXlsxStylesReader::OnElementEnd(const XmlName&)
{
    if (depth_ == 3)
        keeping_ = false;
    else if (depth_ == 2)
        section_ = Section::None;
    --depth_;
}
