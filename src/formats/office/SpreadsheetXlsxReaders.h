#pragma once

#include "formats/office/Spreadsheet.h"
#include "formats/office/XmlStreamParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

bool IsXmlOn(const char* value); // "1" or "true"
uint16_t ClampToU16(double value);

// The parts of an XLSX package, each of which may be as large as the part cap, read as a stream of
// XML events, so that what is kept is what the cells can show and never a tree of the whole part.

// The text of one element as a cell shows it: the first CSpreadsheet::kMaxCellText characters of
// its UTF-8 pieces, optionally with white space collapsed (leading and trailing dropped, each run
// one space) as the workbook's other texts are.
class CCellTextBuilder
{
public:
    explicit CCellTextBuilder(bool collapseWhiteSpace) : collapse_(collapseWhiteSpace) {}

    void Append(const char* text, size_t size);
    void Clear();
    const std::string& Utf8() const { return text_; }

private:
    void Put(char c);

    bool collapse_;
    std::string text_;
    size_t characters_ = 0;
    bool pendingSpace_ = false;
    bool lastTaken_ = false; // whether the last character begun was kept
    bool full_ = false;
};

// The text of a string item, a shared string's "si" or an inline string's "is": the text of its
// first "t", or else the concatenated texts of the first "t" of each of its "r" runs. Told of the
// elements below the item by their depth under it (1 for its children).
class CStringItemText
{
public:
    void Begin();
    void Start(const XmlName& name, int depth);
    void End(int depth);
    void Characters(const char* text, size_t size, int depth);
    const std::string& Utf8() const { return textSeen_ ? text_.Utf8() : runs_.Utf8(); }

private:
    bool textSeen_ = false, inText_ = false;
    bool inRun_ = false;
    bool runTextSeen_ = false, inRunText_ = false;
    bool textClosed_ = false; // an element inside "t" ends the text that is taken
    CCellTextBuilder text_{false};
    CCellTextBuilder runs_{false};
};

// A cell that names a shared string, by its place in the sheet's cell list.
struct XlsxSharedStringCell
{
    uint32_t Cell = 0;
    uint64_t Index = 0;
};

// A one-cell hyperlink of a worksheet before its relationship target is looked up.
struct XlsxLinkReference
{
    uint16_t Row = 0;
    uint16_t Column = 0;
    long RelationshipNumber = 0;
};

// One worksheet part: the first "cols", "sheetData" and "hyperlinks" of the root "worksheet".
// Cells are listed in the sheet as they are read; a shared-string cell is listed with an empty text
// and noted in SharedStringCells, for its text is read afterwards.
class CXlsxSheetReader final : public CXmlStreamParser
{
public:
    CXlsxSheetReader(Worksheet& sheet, uint16_t sheetIndex) : sheet_(sheet), sheetIndex_(sheetIndex) {}

    bool RootFound() const { return rootFound_; }
    std::vector<XlsxSharedStringCell> SharedStringCells;
    std::vector<XlsxLinkReference> Links;

protected:
    void OnElementStart(const XmlName& name, const char** attributes) override;
    void OnElementEnd(const XmlName& name) override;
    void OnCharacters(const char* text, size_t size) override;

private:
    enum class Section { None, Columns, Data, Links };

    void ReadColumn(const char** attributes);
    void ReadLink(const char** attributes);
    void StartCell(const char** attributes);
    void FinishCell();

    Worksheet& sheet_;
    uint16_t sheetIndex_;
    int depth_ = 0;
    bool rootFound_ = false;
    Section section_ = Section::None;
    bool columnsSeen_ = false, dataSeen_ = false, linksSeen_ = false;
    bool inRow_ = false;
    // The cell being read: its reference, type and style, and the text of its first "v".
    bool inCell_ = false;
    bool referenceValid_ = false;
    uint32_t row_ = 0, column_ = 0;
    bool sharedString_ = false;
    bool inlineString_ = false; // t="inlineStr": the text is the cell's "is", not a "v"
    bool hasStyle_ = false;
    int32_t style_ = -1;
    bool valueSeen_ = false;
    bool inValue_ = false;
    bool valueClosed_ = false; // an element inside "v" ends the text that is taken
    CCellTextBuilder value_{true};
    bool inlineSeen_ = false;
    bool inInline_ = false;
    CStringItemText inline_;
};

// The shared-string part: the texts of the items whose indices are wanted (sorted, unique), each
// the text of its "t" or else the concatenated "t" texts of its "r" runs. The reading stops once
// the last wanted item is read.
class CXlsxSharedStringsReader final : public CXmlStreamParser
{
public:
    explicit CXlsxSharedStringsReader(const std::vector<uint64_t>& wanted);

    bool RootFound() const { return rootFound_; }
    bool HasItems() const { return items_ > 0; }
    // Texts[k] is the text of item Wanted[k]; Found[k] whether the table holds that item.
    const std::vector<uint64_t>& Wanted;
    std::vector<SharedText> Texts;
    std::vector<bool> Found;

protected:
    void OnElementStart(const XmlName& name, const char** attributes) override;
    void OnElementEnd(const XmlName& name) override;
    void OnCharacters(const char* text, size_t size) override;

private:
    int depth_ = 0;
    bool rootFound_ = false;
    uint64_t items_ = 0;
    size_t next_ = 0; // the next wanted index
    bool wantedItem_ = false;
    CStringItemText item_;
};

// The workbook part: the children of the first "sheets" of the root "workbook" that have a name
// and a relationship id, at most maxSheets of them (the reading stops there).
class CXlsxWorkbookReader final : public CXmlStreamParser
{
public:
    struct SheetEntry
    {
        std::string Name;
        long RelationshipNumber = 0;
    };

    explicit CXlsxWorkbookReader(size_t maxSheets) : maxSheets_(maxSheets) {}

    bool RootFound() const { return rootFound_; }
    bool SheetsFound() const { return sheetsFound_; }
    bool HasChildren() const { return children_ > 0; }
    std::vector<SheetEntry> Sheets;

protected:
    void OnElementStart(const XmlName& name, const char** attributes) override;
    void OnElementEnd(const XmlName& name) override;
    void OnCharacters(const char*, size_t) override {}

private:
    size_t maxSheets_;
    int depth_ = 0;
    bool rootFound_ = false;
    bool sheetsFound_ = false, inSheets_ = false;
    size_t children_ = 0;
};

// The styles part: the "font" children of the first "fonts" and the "xf" children of the first
// "cellXfs" of the root "styleSheet", each list kept up to maxEntries (a cell names a style by a
// 16-bit index, and a style its font by one).
class CXlsxStylesReader final : public CXmlStreamParser
{
public:
    CXlsxStylesReader(std::vector<FontEntry>& fonts, std::vector<XfEntry>& xfs, size_t maxEntries)
        : fonts_(fonts), xfs_(xfs), maxEntries_(maxEntries)
    {
    }

    bool RootFound() const { return rootFound_; }
    bool FontsFound() const { return fontsFound_; }
    bool HasFonts() const { return fontCount_ > 0; }
    bool CellFormatsFound() const { return cellXfsFound_; }
    bool HasCellFormats() const { return xfCount_ > 0; }

protected:
    void OnElementStart(const XmlName& name, const char** attributes) override;
    void OnElementEnd(const XmlName& name) override;
    void OnCharacters(const char*, size_t) override {}

private:
    enum class Section { None, Fonts, CellFormats };

    void ReadFontProperty(const XmlName& name, const char** attributes);

    std::vector<FontEntry>& fonts_;
    std::vector<XfEntry>& xfs_;
    size_t maxEntries_;
    int depth_ = 0;
    bool rootFound_ = false;
    Section section_ = Section::None;
    bool fontsFound_ = false, cellXfsFound_ = false;
    size_t fontCount_ = 0, xfCount_ = 0;
    // The font or format being read (kept only below the cap), and which of its first children
    // have been seen.
    bool keeping_ = false;
    unsigned seenProperties_ = 0;
};
