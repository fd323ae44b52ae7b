#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CZipPartReader;

// The vocabularies of the Office Open XML parts this program reads. Transitional and Strict
// documents name each by a URI of their own; both count as the same vocabulary.
enum class XmlNamespace : uint8_t {
    None,  // no namespace: an unprefixed name where no default namespace is declared
    Other, // any namespace not listed here
    Spreadsheet,
    Wordprocessing,
    Relationships,        // r:id of the document parts
    PackageRelationships, // the .rels parts
};

// An element's or attribute's name, resolved: its namespace from the xmlns declarations in scope,
// so that "w:p", "ns0:p" and "p" under a default namespace name the same element. A prefix that
// no declaration binds stands for the vocabulary that conventionally uses it ("w", "r"), and an
// unprefixed name without a default namespace has none, which matches the vocabularies whose names
// are written unprefixed (SpreadsheetML, package relationships): parts that omit their declarations
// read as their names suggest.
struct XmlName
{
    XmlNamespace Namespace = XmlNamespace::None;
    const char* Local = "";     // after the prefix
    const char* Qualified = ""; // as written
};

// True when name is the element (or attribute) local of vocabulary ns.
bool IsXmlName(const XmlName& name, XmlNamespace ns, const char* local);

// Reads an XML text as a stream of events (element start, element end, character data) without
// building a tree, so that memory does not grow with the text and a reader that has what it needs
// can stop at once. Names come resolved against their namespace declarations.
// A text that declares entities is refused: Office parts never do, and expanding them is how a
// few bytes become gigabytes. Elements nested deeper than kMaxDepth end the reading as a handler's
// stop does (the parser's own memory grows with the nesting; no Office part nests so deep).
class CXmlStreamParser
{
public:
    static constexpr size_t kMaxDepth = 1024;
    // What ParsePart reads of a part at most: a part may inflate to far more, and its reader shows
    // what this beginning holds.
    static constexpr uint64_t kMaxPartBytes = uint64_t{64} << 20;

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
    // Whether the text was found not to be well-formed.
    bool Malformed() const { return failed_; }
    // Whether the reading ended before the text did for want of bytes or depth, not by a handler:
    // what was read is the text's beginning.
    bool Cut() const { return cut_; }

    // The part of the package parsed piece by piece as it is inflated, at most bytesLeft of it
    // (taken from bytesLeft, so that several parts can share one amount) and at most kMaxPartBytes;
    // the reading is cut there.
    // False when the part is missing or damaged, or its text is not well-formed before it ended.
    bool ParsePart(CZipPartReader& zip, const std::string& part, uint64_t& bytesLeft);
    bool ParsePart(CZipPartReader& zip, const std::string& part);

protected:
    // attributes: name, value, name, value, ..., nullptr (the namespace declarations among them).
    virtual void OnElementStart(const XmlName& name, const char** attributes) = 0;
    virtual void OnElementEnd(const XmlName& name) = 0;
    // A piece of an element's character data, UTF-8; one text may come in several pieces.
    virtual void OnCharacters(const char* text, size_t size) = 0;

    // The value of the unprefixed attribute, or nullptr.
    static const char* Attribute(const char** attributes, const char* name);
    // The value of the attribute local of vocabulary ns (as "r:id"), or nullptr.
    const char* Attribute(const char** attributes, XmlNamespace ns, const char* local);

private:
    static void StartHandler(void* self, const char* name, const char** attributes);
    static void EndHandler(void* self, const char* name);
    static void CharacterHandler(void* self, const char* text, int size);
    static void EntityDeclarationHandler(void* self, const char*, int, const char*, int, const char*,
                                         const char*, const char*, const char*);

    void Declare(const char** attributes);
    void Undeclare();
    XmlName Resolve(const char* qualified, bool attribute);
    void CutShort();

    void* parser_ = nullptr; // XML_Parser
    bool stopped_ = false;
    bool failed_ = false;
    bool cut_ = false;
    size_t depth_ = 0;
    // The bindings in scope: per prefix ("" the default namespace) the stack of its declarations,
    // and per declaration the depth of its element, so each goes out of scope with its element.
    std::unordered_map<std::string, std::vector<XmlNamespace>> bindings_;
    std::vector<std::pair<size_t, std::string>> declared_;
    // The last prefix looked up, for the next name is nearly always in the same vocabulary.
    std::string lastPrefix_;
    XmlNamespace lastNamespace_ = XmlNamespace::None;
    bool lastValid_ = false;
};
