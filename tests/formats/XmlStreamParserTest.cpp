#include "formats/office/XmlStreamParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes the events as a compact trace: "<name a=v>" for a start, "</name>" for an end, the text.
class TraceParser : public CXmlStreamParser
{
public:
    std::string Trace;
    std::string StopAt;

protected:
    void OnElementStart(const char* name, const char** attributes) override
    {
        Trace += std::string("<") + name;
        for (const char** a = attributes; a[0]; a += 2)
            Trace += std::string(" ") + a[0] + "=" + a[1];
        Trace += ">";
        if (StopAt == name)
            Stop();
    }
    void OnElementEnd(const char* name) override { Trace += std::string("</") + name + ">"; }
    void OnCharacters(const char* text, size_t size) override { Trace.append(text, size); }
};

struct ParseCase
{
    const char* Name;
    std::string Xml;
    size_t PieceSize;
    std::string StopAt;
    bool Ok;
    std::string Trace;
};

TEST(XmlStreamParserTest, DeliversTheEventsOfTheTextInWhateverPiecesItArrives)
{
    const ParseCase cases[] = {
        {"whole", "<w:p a=\"1\"><w:t>Hi &amp; bye</w:t></w:p>", 1000, "", true,
         "<w:p a=1><w:t>Hi & bye</w:t></w:p>"},
        {"byte by byte", "<w:p a=\"1\"><w:t>Hi &amp; bye</w:t></w:p>", 1, "", true,
         "<w:p a=1><w:t>Hi & bye</w:t></w:p>"},
        {"stopped by a handler", "<a><b>x</b><c>never seen</c></a>", 3, "b", true, "<a><b>"},
        {"stopped before a malformed tail", "<a><b/>&&& not xml", 1000, "b", true, "<a><b>"},
        {"malformed", "<a><b></a>", 1000, "", false, "<a><b>"},
        {"unfinished", "<a><b>", 1000, "", false, "<a><b>"},
        {"entities declared", "<!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>", 1000, "", false, ""},
    };
    for (const ParseCase& c : cases) {
        TraceParser parser;
        parser.StopAt = c.StopAt;
        bool ok = true;
        for (size_t at = 0; ok && at < c.Xml.size(); at += c.PieceSize) {
            const size_t n = std::min(c.PieceSize, c.Xml.size() - at);
            ok = parser.Feed(c.Xml.data() + at, n, false);
        }
        if (ok && !parser.Stopped())
            ok = parser.Feed("", 0, true);
        EXPECT_EQ(ok, c.Ok) << c.Name;
        EXPECT_EQ(parser.Trace, c.Trace) << c.Name;
    }
}

} // namespace
