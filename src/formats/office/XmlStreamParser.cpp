/*
 * Wraps an expat parser so that derived readers receive element starts and ends with resolved
 * namespace names, plus character data, fed from a ZIP part in pieces under a byte budget. Expat
 * is created without its own namespace processing. Declare, Undeclare and Resolve therefore keep a
 * stack of bindings per prefix, pushed at an element's start and popped at its end. Stop and
 * CutShort end the parse from a handler without counting as failure, while malformed XML or any
 * entity declaration sets failed_. ParsePart draws from a shared byte budget and treats running
 * out as a cut, not an error.
 */
#include "formats/office/XmlStreamParser.h"

#include "formats/archives/ZipPartReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <expat.h>

static_assert(CXmlStreamParser::kMaxPartBytes <= CZipPartReader::kMaxPartBytes,
              "the part reader hands over every byte a parser reads");

namespace {

struct KnownNamespace
{
    const char* Uri;
    XmlNamespace Namespace;
};

// Two URIs map to each of the first three vocabularies; any unlisted URI becomes Other.
constexpr KnownNamespace kKnownNamespaces[] = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", XmlNamespace::Spreadsheet},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", XmlNamespace::Spreadsheet},
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", XmlNamespace::Wordprocessing},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", XmlNamespace::Wordprocessing},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", XmlNamespace::Relationships},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", XmlNamespace::Relationships},
    {"http://schemas.openxmlformats.org/package/2006/relationships", XmlNamespace::PackageRelationships},
};

XmlNamespace NamespaceOfUri(const char* uri)
{
    if (*uri == '\0')
        return XmlNamespace::None; // xmlns="" takes the default namespace away
    for (const KnownNamespace& known : kKnownNamespaces)
        if (std::strcmp(uri, known.Uri) == 0)
            return known.Namespace;
    return XmlNamespace::Other;
}

// The vocabulary a prefix stands for when no declaration binds it.
XmlNamespace ConventionalNamespace(std::string_view prefix)
{
    // Lets undeclared "w:" and "r:" names resolve; an unprefixed name falls to None, which
    // IsXmlName accepts for the spreadsheet and package-relationship vocabularies.
    if (prefix.empty())
        return XmlNamespace::None;
    if (prefix == "w")
        return XmlNamespace::Wordprocessing;
    if (prefix == "r")
        return XmlNamespace::Relationships;
    return XmlNamespace::Other;
}

// The prefix a declaring attribute binds ("" for xmlns itself), or false when it declares none.
bool DeclaredPrefix(const char* attribute, std::string_view& prefix)
{
    // "xmlns" declares the default, "xmlns:x" the prefix "x", and "xmlnsx" nothing; the view
    // points into the attribute string.
    if (std::strncmp(attribute, "xmlns", 5) != 0)
        return false;
    if (attribute[5] == '\0') {
        prefix = {};
        return true;
    }
    if (attribute[5] != ':')
        return false;
    prefix = attribute + 6;
    return true;
}

} // namespace

bool IsXmlName(const XmlName& name, XmlNamespace ns, const char* local)
{
    // None counts as spreadsheet or package relationships, so parts whose elements carry no
    // namespace still match; word-processing and relationship names need a binding or their
    // conventional prefix.
    const bool inVocabulary = name.Namespace == ns ||
                              (name.Namespace == XmlNamespace::None &&
                               (ns == XmlNamespace::Spreadsheet || ns == XmlNamespace::PackageRelationships));
    return inVocabulary && std::strcmp(name.Local, local) == 0;
}

// Plain XML_ParserCreate, not the namespace-aware variant, so names arrive exactly as written.
CXmlStreamParser::CXmlStreamParser() : parser_(XML_ParserCreate("UTF-8"))
{
    auto parser = static_cast<XML_Parser>(parser_);
    // If expat cannot create a parser, the object stays inert and Feed returns false.
    if (!parser)
        return;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &CXmlStreamParser::StartHandler, &CXmlStreamParser::EndHandler);
    XML_SetCharacterDataHandler(parser, &CXmlStreamParser::CharacterHandler);
    // Any entity declaration fails the whole parse; see EntityDeclarationHandler.
    XML_SetEntityDeclHandler(parser, &CXmlStreamParser::EntityDeclarationHandler);
}

CXmlStreamParser::~CXmlStreamParser()
{
    if (parser_)
        XML_ParserFree(static_cast<XML_Parser>(parser_));
}

bool CXmlStreamParser::Feed(const char* data, size_t size, bool last)
{
    auto parser = static_cast<XML_Parser>(parser_);
    // Once failed, later calls keep returning false.
    if (!parser || failed_)
        return false;
    while (!stopped_) {
        // XML_Parse takes an int length, so large buffers are split; only the final piece of the
        // last buffer is flagged final.
        const int piece = size > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(size);
        const bool lastPiece = last && static_cast<size_t>(piece) == size;
        // The body runs at least once, so Feed("", 0, true) still tells expat that the text has
        // ended.
        if (XML_Parse(parser, data, piece, lastPiece ? 1 : 0) == XML_STATUS_ERROR) {
            // A stop from a handler shows as an "aborted" error; anything else is a malformed text.
            if (XML_GetErrorCode(parser) != XML_ERROR_ABORTED)
                failed_ = true;
            break;
        }
        data += piece;
        size -= static_cast<size_t>(piece);
        if (size == 0)
            break;
    }
    return !failed_;
}

void CXmlStreamParser::Stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    // With XML_FALSE the stop cannot be resumed; the running XML_Parse returns the aborted error
    // that Feed does not count as failure.
    XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

void CXmlStreamParser::CutShort()
{
    // cut_ marks a text read only in part, as distinct from a reader ending by choice.
    cut_ = true;
    Stop();
}

bool CXmlStreamParser::ParsePart(CZipPartReader& zip, const std::string& part, uint64_t& bytesLeft)
{
    if (bytesLeft == 0) {
        // Nothing may be read: the part's text is cut before its beginning.
        cut_ = stopped_ = true;
        return true;
    }
    // No part is read past the cap, whatever is left of a shared amount.
    uint64_t partLeft = std::min(bytesLeft, kMaxPartBytes);
    const bool read = zip.ReadPartInPieces(part, [&](const char* data, size_t size) {
        // With 100 bytes left and a 150-byte piece, 100 are fed, both counters drop by 100,
        // partLeft reaches 0 and the parse is cut.
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(size, partLeft));
        partLeft -= taken;
        bytesLeft -= taken;
        if (!Feed(data, taken, false))
            return false;
        if (partLeft == 0 && !stopped_)
            CutShort();
        // Returning false asks the zip reader to stop once the parser has stopped.
        return !stopped_;
    });
    if (!read || failed_)
        return false;
    // A stopped parse skips the final call; otherwise the final empty feed lets expat report
    // unclosed elements or truncated text as failure.
    return stopped_ || Feed("", 0, true);
}

bool CXmlStreamParser::ParsePart(CZipPartReader& zip, const std::string& part)
{
    // Each call gets a fresh budget equal to the cap.
    uint64_t bytesLeft = kMaxPartBytes;
    return ParsePart(zip, part, bytesLeft);
}

const char* CXmlStreamParser::Attribute(const char** attributes, const char* name)
{
    // Expat passes name/value pairs ending in a null; the qualified name is compared, so "id" does
    // not find "r:id".
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    }
    return nullptr;
}

const char* CXmlStreamParser::Attribute(const char** attributes, XmlNamespace ns, const char* local)
{
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        // Unprefixed attributes are in no namespace; the default namespace is for elements only.
        if (std::strchr(a[0], ':') && IsXmlName(Resolve(a[0], true), ns, local))
            return a[1];
    }
    return nullptr;
}

void CXmlStreamParser::Declare(const char** attributes)
{
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        std::string_view prefix;
        if (!DeclaredPrefix(a[0], prefix))
            continue;
        std::string key(prefix);
        // A stack per prefix lets an inner declaration shadow an outer one until it ends;
        // declared_ records the depth so Undeclare pops exactly these.
        bindings_[key].push_back(NamespaceOfUri(a[1]));
        declared_.emplace_back(depth_, std::move(key));
        // Invalidates Resolve's one-entry cache, which may hold a binding this changes.
        lastValid_ = false;
    }
}

void CXmlStreamParser::Undeclare()
{
    // Runs before depth_ is decremented, so depth_ equals the depth at which Declare recorded
    // these.
    while (!declared_.empty() && declared_.back().first == depth_) {
        auto binding = bindings_.find(declared_.back().second);
        binding->second.pop_back();
        if (binding->second.empty())
            bindings_.erase(binding);
        declared_.pop_back();
        lastValid_ = false;
    }
}

XmlName CXmlStreamParser::Resolve(const char* qualified, bool attribute)
{
    XmlName name;
    name.Qualified = qualified;
    const char* colon = std::strchr(qualified, ':');
    const std::string_view prefix =
        colon ? std::string_view(qualified, static_cast<size_t>(colon - qualified)) : std::string_view();
    name.Local = colon ? colon + 1 : qualified;
    if (attribute && !colon)
        return name; // no namespace
    // Consecutive names with the same prefix skip the map lookup, until a binding changes.
    if (lastValid_ && prefix == lastPrefix_) {
        name.Namespace = lastNamespace_;
        return name;
    }
    const auto binding = bindings_.find(std::string(prefix));
    // With xmlns:x bound to the spreadsheet URI, "x:row" resolves to Spreadsheet with Local "row";
    // an undeclared "foo:row" gets Other.
    name.Namespace = binding != bindings_.end() ? binding->second.back() : ConventionalNamespace(prefix);
    lastPrefix_.assign(prefix);
    lastNamespace_ = name.Namespace;
    lastValid_ = true;
    return name;
}

void CXmlStreamParser::StartHandler(void* self, const char* name, const char** attributes)
{
    auto* parser = static_cast<CXmlStreamParser*>(self);
    // Events expat still delivers after a stop are ignored.
    if (parser->stopped_)
        return;
    // Excessive nesting ends the parse as cut short rather than failed.
    if (++parser->depth_ > kMaxDepth) {
        parser->CutShort();
        return;
    }
    // Declarations come before Resolve so an element's own xmlns attributes apply to its name.
    parser->Declare(attributes);
    parser->OnElementStart(parser->Resolve(name, false), attributes);
}

void CXmlStreamParser::EndHandler(void* self, const char* name)
{
    auto* parser = static_cast<CXmlStreamParser*>(self);
    if (parser->stopped_)
        return;
    // OnElementEnd runs before Undeclare so the end tag resolves with the same bindings as its
    // start.
    parser->OnElementEnd(parser->Resolve(name, false));
    parser->Undeclare();
    --parser->depth_;
}

void CXmlStreamParser::CharacterHandler(void* self, const char* text, int size)
{
    auto* parser = static_cast<CXmlStreamParser*>(self);
    // Expat may split one text node across several calls; readers append each piece.
    if (!parser->stopped_ && size > 0)
        parser->OnCharacters(text, static_cast<size_t>(size));
}

void CXmlStreamParser::EntityDeclarationHandler(void* self, const char*, int, const char*, int, const char*,
                                                const char*, const char*, const char*)
{
    auto* parser = static_cast<CXmlStreamParser*>(self);
    // failed_ is set before stopping, so Feed reports failure even though expat's error code is
    // then aborted.
    parser->failed_ = true;
    XML_StopParser(static_cast<XML_Parser>(parser->parser_), XML_FALSE);
}
