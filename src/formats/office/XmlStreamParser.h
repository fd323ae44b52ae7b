#pragma once

#include <cstddef>
#include <string>

class CZipPartReader;

// Reads an XML text as a stream of events (element start, element end, character data) without
// building a tree, so that memory does not grow with the text and a reader that has what it needs
// can stop at once. Element names keep their prefixes ("w:p"), as the Office parts write them.
// A text that declares entities is refused: Office parts never do, and expanding them is how a
// few bytes become gigabytes.
class CXmlStreamParser
{
public:
    CXmlStreamParser();
    virtual ~CXmlStreamParser();
    CXmlStreamParser(const CXmlStreamParser&) = delete;
    CXmlStreamParser& operator=(const CXmlStreamParser&) = delete;

    // Parses the next piece of the text; last marks its end. False once the text is not
    // well-formed; true when a handler stopped the parsing, which ends it.
    bool Feed(const char* data, size_t size, bool last);

    // Called from a handler: no further events are delivered.
    void Stop();
    bool Stopped() const { return stopped_; }

    // The part of the package parsed piece by piece as it is inflated; false when the part is
    // missing, damaged or too large, or its text is not well-formed before a handler stopped it.
    bool ParsePart(CZipPartReader& zip, const std::string& part);

protected:
    // attributes: name, value, name, value, ..., nullptr.
    virtual void OnElementStart(const char* name, const char** attributes) = 0;
    virtual void OnElementEnd(const char* name) = 0;
    // A piece of an element's character data, UTF-8; one text may come in several pieces.
    virtual void OnCharacters(const char* text, size_t size) = 0;

    // The attribute's value, or nullptr.
    static const char* Attribute(const char** attributes, const char* name);

private:
    static void StartHandler(void* self, const char* name, const char** attributes);
    static void EndHandler(void* self, const char* name);
    static void CharacterHandler(void* self, const char* text, int size);
    static void EntityDeclarationHandler(void* self, const char*, int, const char*, int, const char*,
                                         const char*, const char*, const char*);

    void* parser_ = nullptr; // XML_Parser
    bool stopped_ = false;
    bool failed_ = false;
};
