/*
 * Tests for CXmlStreamParser that feed XML text through two subclasses and compare what they
 * record from the element and text callbacks. TraceParser writes starts, ends and text as a
 * compact trace and can call Stop at a chosen element. NamespaceParser writes each element's
 * resolved vocabulary code and local name, plus any relationship id found by namespace. Each case
 * builds a fresh parser, feeds it whole or in pieces, finishes with a final Feed, and checks both
 * the returned result and the trace.
 */
#include "formats/office/XmlStreamParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Writes the events as a compact trace: "<name a=v>" for a start, "</name>" for an end, the text.
class TraceParser : public CXmlStreamParser
{
public:
    std::string Trace;
    // The qualified name at whose start the handler calls Stop.
    std::string StopAt;

protected:
    void OnElementStart(const XmlName& name, const char** attributes) override
    {
        Trace += std::string("<") + name.Qualified;
        // The attributes come as a null-terminated array of name/value pairs, so the loop ends at
        // a null name and steps two pointers at a time.
        for (const char** a = attributes; a[0]; a += 2)
            Trace += std::string(" ") + a[0] + "=" + a[1];
        Trace += ">";
        // Stop comes after the start tag is written, so a stopped parse's trace ends with that
        // tag, as in "<a><b>".
        if (StopAt == name.Qualified)
            Stop();
    }
    void OnElementEnd(const XmlName& name) override { Trace += std::string("</") + name.Qualified + ">"; }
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
    // A handler's Stop makes later input irrelevant, so the malformed tail after <b/> still yields
    // true. Declaring entities in a DOCTYPE makes the parse fail before any element is reported.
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
        // Each piece is passed with final set to false, and feeding ends at the first failed Feed.
        // For example, with pieces of 3, "<a><b>x</b>..." arrives as "<a>", "<b>", "x</", and so
        // on.
        for (size_t at = 0; ok && at < c.Xml.size(); at += c.PieceSize) {
            const size_t n = std::min(c.PieceSize, c.Xml.size() - at);
            ok = parser.Feed(c.Xml.data() + at, n, false);
        }
        // Only the closing Feed with final set to true reports unfinished input, such as "<a><b>",
        // as a failure. It is skipped once Stop has been called, so the result from before the
        // stop stands.
        if (ok && !parser.Stopped())
            ok = parser.Feed("", 0, true);
        EXPECT_EQ(ok, c.Ok) << c.Name;
        EXPECT_EQ(parser.Trace, c.Trace) << c.Name;
    }
}

// Writes each element as its vocabulary and local name ("W:p", "S:c", "-:x" none, "?:x" other), and
// each r:id-like attribute found by vocabulary as "@id=value".
class NamespaceParser : public CXmlStreamParser
{
public:
    std::string Trace;

protected:
    void OnElementStart(const XmlName& name, const char** attributes) override
    {
        // Indexed by the integer value of XmlNamespace, which these cases take to run none, other,
        // spreadsheet, word, relationships, then the last code.
        static const char kCodes[] = {'-', '?', 'S', 'W', 'R', 'P'};
        Trace += kCodes[static_cast<int>(name.Namespace)];
        Trace += std::string(":") + name.Local + " ";
        // The lookup goes by namespace, not by prefix. An r: bound to urn:other yields nothing, an
        // undeclared r: counts as relationships, and an unprefixed id is ignored.
        if (const char* id = Attribute(attributes, XmlNamespace::Relationships, "id"))
            Trace += std::string("@id=") + id + " ";
    }
    void OnElementEnd(const XmlName&) override {}
    void OnCharacters(const char*, size_t) override {}
};

TEST(XmlStreamParserTest, ResolvesNamesByTheirNamespaceDeclarations)
{
    const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    const std::string s = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::pair<std::string, std::string> cases[] = {
        {"<w:p xmlns:w='" + w + "'><w:r/></w:p>", "W:p W:r "},
        {"<p xmlns='" + w + "'><ns0:r xmlns:ns0='" + w + "'/></p>", "W:p W:r "},
        {"<a xmlns='" + s + "'><b xmlns=''/><c/></a>", "S:a -:b S:c "},
        // A declaration holds within its element only; an inner one shadows the outer.
        {"<a><x:b xmlns:x='" + s + "'><x:c xmlns:x='urn:other'/><x:d/></x:b><x:e/></a>",
         "-:a S:b ?:c S:d ?:e "},
        // Undeclared prefixes stand for the vocabulary that conventionally uses them.
        {"<w:p><v:q/><r/></w:p>", "W:p ?:q -:r "},
        {"<x:sheet xmlns:x='" + s + "' xmlns:rel='" + r + "' rel:id='rId7' id='no'/>", "S:sheet @id=rId7 "},
        {"<sheet r:id='rId3' xmlns:r='urn:other'/>", "-:sheet "},
        {"<sheet r:id='rId3'/>", "-:sheet @id=rId3 "},
    };
    for (const auto& [xml, trace] : cases) {
        NamespaceParser parser;
        EXPECT_TRUE(parser.Feed(xml.data(), xml.size(), true)) << xml;
        EXPECT_EQ(parser.Trace, trace) << xml;
    }
}

TEST(XmlStreamParserTest, NestingPastTheLimitCutsTheReading)
{
    std::string xml;
    for (size_t i = 0; i < CXmlStreamParser::kMaxDepth + 10; ++i)
        xml += "<a>";
    NamespaceParser parser;
    // Feed still returns true when nesting passes the limit; Cut is what reports that reading was
    // cut.
    EXPECT_TRUE(parser.Feed(xml.data(), xml.size(), false));
    EXPECT_TRUE(parser.Cut());
    // Each reported "<a>" adds the four characters "-:a ", so the length shows that exactly
    // kMaxDepth starts were delivered.
    EXPECT_EQ(parser.Trace.size(), CXmlStreamParser::kMaxDepth * 4);
}

} // namespace
