#include "formats/office/DocumentText.h"

#include "formats/archives/ZipPartReader.h"
#include "formats/office/XmlStreamParser.h"
#include "formats/text/ShownText.h"

#include <cstring>

namespace {

bool Named(const char* name, const char* wanted)
{
    return std::strcmp(name, wanted) == 0;
}

// Reads the text of word/document.xml as it is inflated: the paragraphs of the body in order, of
// each of their runs the text of its first w:t (up to its first child element), and a carriage
// return after each paragraph. Tables and other body children are not read. Reading stops once
// the preview would show no more, so neither time nor memory grows with the document.
class CDocxTextReader : public CXmlStreamParser
{
public:
    bool RootIsDocument() const { return rootIsDocument_; }
    bool HasBody() const { return bodySeen_; }
    bool HasParagraph() const { return paragraphSeen_; }
    std::u16string TakeText() { return text_.TakeText(); }

protected:
    void OnElementStart(const char* name, const char**) override
    {
        // Depths: 1 w:document, 2 w:body, 3 w:p, 4 w:r, 5 w:t.
        ++depth_;
        switch (depth_) {
        case 1:
            rootIsDocument_ = Named(name, "w:document");
            break;
        case 2:
            inBody_ = rootIsDocument_ && !bodySeen_ && Named(name, "w:body");
            bodySeen_ = bodySeen_ || inBody_;
            break;
        case 3:
            inParagraph_ = inBody_ && Named(name, "w:p");
            paragraphSeen_ = paragraphSeen_ || inParagraph_;
            break;
        case 4:
            inRun_ = inParagraph_ && Named(name, "w:r");
            runTextSeen_ = false;
            break;
        case 5:
            inText_ = inRun_ && !runTextSeen_ && Named(name, "w:t");
            runTextSeen_ = runTextSeen_ || inText_;
            runCharacters_ = 0;
            break;
        default:
            // The run's text is what comes before the first element inside its w:t.
            inText_ = false;
            break;
        }
    }

    void OnElementEnd(const char*) override
    {
        switch (depth_) {
        case 2:
            inBody_ = false;
            break;
        case 3:
            if (inParagraph_)
                Take(u'\r');
            inParagraph_ = false;
            break;
        case 4:
            inRun_ = false;
            break;
        case 5:
            inText_ = false;
            break;
        default:
            break;
        }
        --depth_;
    }

    void OnCharacters(const char* text, size_t size) override
    {
        if (!inText_ || depth_ != 5)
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
    size_t depth_ = 0;
    size_t runCharacters_ = 0; // characters taken of the run's text
    bool rootIsDocument_ = false;
    bool bodySeen_ = false;
    bool inBody_ = false;
    bool inParagraph_ = false;
    bool paragraphSeen_ = false;
    bool inRun_ = false;
    bool runTextSeen_ = false;
    bool inText_ = false;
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
