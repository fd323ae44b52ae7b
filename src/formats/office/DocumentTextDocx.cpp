#include "formats/office/DocumentText.h"

#include "formats/archives/ZipPartReader.h"
#include "formats/office/XmlStreamParser.h"
#include "formats/text/ShownText.h"

#include <cstdint>
#include <vector>

namespace {

bool IsWord(const XmlName& name, const char* local)
{
    return IsXmlName(name, XmlNamespace::Wordprocessing, local);
}

// Elements of a paragraph that hold runs of its text in turn: links, tracked insertions and moves
// to here, smart tags, simple fields (their result), custom XML and text direction. Deleted text
// (w:del, w:moveFrom) is not the document's text, and is not read.
bool HoldsRuns(const XmlName& name)
{
    static const char* const kHolders[] = {"hyperlink", "ins",       "moveTo", "smartTag",
                                           "fldSimple", "customXml", "dir",    "bdo"};
    for (const char* holder : kHolders)
        if (IsWord(name, holder))
            return true;
    return false;
}

// Reads the text of word/document.xml as it is inflated: the paragraphs of the body in order, of
// each of their runs the text of its first w:t (up to its first child element), and a carriage
// return after each paragraph. A paragraph's runs count wherever it holds them: inside links,
// insertions, smart tags and content controls too. Tables and other body children are not read.
// Reading stops once the preview would show no more, so neither time nor memory grows with the
// document.
class CDocxTextReader : public CXmlStreamParser
{
public:
    bool RootIsDocument() const { return rootIsDocument_; }
    bool HasBody() const { return bodySeen_; }
    bool HasParagraph() const { return paragraphSeen_; }
    std::u16string TakeText() { return text_.TakeText(); }

protected:
    enum class Kind : uint8_t { Ignored, Document, Body, Paragraph, RunHolder, ContentControl, Run, Text };

    void OnElementStart(const XmlName& name, const char**) override
    {
        const Kind parent = open_.empty() ? Kind::Ignored : open_.back();
        Kind kind = Kind::Ignored;
        if (open_.empty()) {
            rootIsDocument_ = IsWord(name, "document");
            kind = rootIsDocument_ ? Kind::Document : Kind::Ignored;
        } else if (parent == Kind::Document) {
            if (!bodySeen_ && IsWord(name, "body")) {
                bodySeen_ = true;
                kind = Kind::Body;
            }
        } else if (parent == Kind::Body) {
            if (IsWord(name, "p")) {
                paragraphSeen_ = true;
                kind = Kind::Paragraph;
            }
        } else if (parent == Kind::Paragraph || parent == Kind::RunHolder) {
            if (IsWord(name, "r")) {
                kind = Kind::Run;
                runTextSeen_ = false;
            } else if (IsWord(name, "sdt")) {
                kind = Kind::ContentControl;
            } else if (HoldsRuns(name)) {
                kind = Kind::RunHolder;
            }
        } else if (parent == Kind::ContentControl) {
            // A content control's properties hold no text of the paragraph; its content does.
            if (IsWord(name, "sdtContent"))
                kind = Kind::RunHolder;
        } else if (parent == Kind::Run) {
            if (!runTextSeen_ && IsWord(name, "t")) {
                runTextSeen_ = true;
                runCharacters_ = 0;
                textClosed_ = false;
                kind = Kind::Text;
            }
        } else if (parent == Kind::Text) {
            // The run's text is what comes before the first element inside its w:t.
            textClosed_ = true;
        }
        open_.push_back(kind);
    }

    void OnElementEnd(const XmlName&) override
    {
        if (open_.back() == Kind::Paragraph)
            Take(u'\r');
        open_.pop_back();
    }

    void OnCharacters(const char* text, size_t size) override
    {
        if (open_.empty() || open_.back() != Kind::Text || textClosed_)
            return;
        // The parser hands out whole UTF-8 sequences it has checked.
        const auto* bytes = reinterpret_cast<const unsigned char*>(text);
        for (size_t i = 0; i < size && runCharacters_ < CDocumentText::kMaxRunCharacters && !Stopped();) {
            const unsigned char lead = bytes[i];
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            if (i + length > size)
                break;
            char32_t code = length == 1   ? lead
                            : length == 2 ? lead & 0x1F
                            : length == 3 ? lead & 0x0F
                                          : lead & 0x07;
            for (size_t k = 1; k < length; ++k)
                code = (code << 6) | (bytes[i + k] & 0x3F);
            i += length;
            ++runCharacters_;
            if (code > 0xFFFF) {
                code -= 0x10000;
                Take(static_cast<char16_t>(0xD800 + (code >> 10)));
                Take(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
            } else {
                Take(static_cast<char16_t>(code));
            }
        }
    }

private:
    void Take(char16_t unit)
    {
        if (!text_.Append(unit))
            Stop();
    }

    CShownTextCollector text_;
    std::vector<Kind> open_;   // what each open element is to the reading, outermost first
    size_t runCharacters_ = 0; // characters taken of the run's text
    bool rootIsDocument_ = false;
    bool bodySeen_ = false;
    bool paragraphSeen_ = false;
    bool runTextSeen_ = false;
    bool textClosed_ = false;
};

} // namespace

int CDocumentText::OpenDocx(const uint8_t* data, size_t size)
{
    CZipPartReader zip;
    if (!zip.Open(data, size))
        return -1;
    CDocxTextReader reader;
    if (!reader.ParsePart(zip, "word/document.xml"))
        return -2;
    if (!reader.RootIsDocument())
        return -3;
    if (!reader.HasBody())
        return -4;
    if (!reader.HasParagraph())
        return -5;
    DocxText = reader.TakeText();
    opened_ = true;
    return 0;
}
