#include "formats/office/XmlStreamParser.h"

#include "formats/archives/ZipPartReader.h"

#include <climits>
#include <cstring>
#include <expat.h>

CXmlStreamParser::CXmlStreamParser() : parser_(XML_ParserCreate("UTF-8"))
{
    auto parser = static_cast<XML_Parser>(parser_);
    if (!parser)
        return;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &CXmlStreamParser::StartHandler, &CXmlStreamParser::EndHandler);
    XML_SetCharacterDataHandler(parser, &CXmlStreamParser::CharacterHandler);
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
    if (!parser || failed_)
        return false;
    while (!stopped_) {
        const int piece = size > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(size);
        const bool lastPiece = last && static_cast<size_t>(piece) == size;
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
    XML_StopParser(static_cast<XML_Parser>(parser_), XML_FALSE);
}

bool CXmlStreamParser::ParsePart(CZipPartReader& zip, const std::string& part)
{
    const bool read = zip.ReadPartInPieces(
        part, [this](const char* data, size_t size) { return Feed(data, size, false) && !stopped_; });
    if (!read || failed_)
        return false;
    return stopped_ || Feed("", 0, true);
}

const char* CXmlStreamParser::Attribute(const char** attributes, const char* name)
{
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    }
    return nullptr;
}

void CXmlStreamParser::StartHandler(void* self, const char* name, const char** attributes)
{
    auto* parser = static_cast<CXmlStreamParser*>(self);
    if (!parser->stopped_)
        parser->OnElementStart(name, attributes);
}

void CXmlStreamParser::EndHandler(void* self, const char* name)
{
    auto* parser = static_cast<CXmlStreamParser*>(self);
    if (!parser->stopped_)
        parser->OnElementEnd(name);
}

void CXmlStreamParser::CharacterHandler(void* self, const char* text, int size)
{
    auto* parser = static_cast<CXmlStreamParser*>(self);
    if (!parser->stopped_ && size > 0)
        parser->OnCharacters(text, static_cast<size_t>(size));
}

void CXmlStreamParser::EntityDeclarationHandler(void* self, const char*, int, const char*, int, const char*,
                                                const char*, const char*, const char*)
{
    auto* parser = static_cast<CXmlStreamParser*>(self);
    parser->failed_ = true;
    XML_StopParser(static_cast<XML_Parser>(parser->parser_), XML_FALSE);
}
