/*
 * Finds the targets of a part's wanted relationship numbers by streaming its ".rels" part, and
 * parses "B7"-style cell references into zero-based row and column. ReadXmlRelationships sorts the
 * wanted numbers and removes duplicates. It then builds the ".rels" path beside the part and runs
 * CRelationshipsReader over it, which stops once every wanted number has a target.
 */
#include "formats/office/XmlPart.h"

#include "formats/archives/ZipPartReader.h"
#include "formats/office/XmlStreamParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

long RelationshipNumber(const char* id)
{
    // Skips three characters whatever they are: "rId12" gives 12; an id of three characters or
    // fewer, or without digits after them, gives 0.
    return std::strlen(id) > 3 ? std::strtol(id + 3, nullptr, 10) : 0;
}

namespace {

// The children of the root "Relationships" that have an Id and a Target.
class CRelationshipsReader final : public CXmlStreamParser
{
public:
    CRelationshipsReader(const std::vector<long>& wanted, XmlRelationships& found)
        : wanted_(wanted), found_(found)
    {
    }

protected:
    void OnElementStart(const XmlName& name, const char** attributes) override
    {
        ++depth_;
        if (depth_ == 1 && !IsXmlName(name, XmlNamespace::PackageRelationships, "Relationships")) {
            Stop();
        } else if (depth_ == 2) {
            const char* id = Attribute(attributes, "Id");
            const char* target = Attribute(attributes, "Target");
            if (!id || !target)
                return;
            const long number = RelationshipNumber(id);
            // The first relationship with a number wins; binary_search needs wanted_ sorted, which
            // ReadXmlRelationships ensures.
            if (found_.count(number) != 0 || !std::binary_search(wanted_.begin(), wanted_.end(), number))
                return;
            const char* mode = Attribute(attributes, "TargetMode");
            if (mode && std::strcmp(mode, "External") == 0)
                found_[number] = target;
            else if (target[0] == '/')
                found_[number] = target + 1;
            else
                found_[number] = std::string("xl/") + target;
            // A valid completion test because wanted_ holds no duplicates and only wanted numbers
            // are stored.
            if (found_.size() == wanted_.size())
                Stop(); // nothing after this is wanted
        }
    }
    void OnElementEnd(const XmlName&) override { --depth_; }
    void OnCharacters(const char*, size_t) override {}

private:
    const std::vector<long>& wanted_;
    XmlRelationships& found_;
    int depth_ = 0;
};

} // namespace

XmlRelationships ReadXmlRelationships(CZipPartReader& zip, const std::string& part,
                                      const std::vector<long>& wantedNumbers, uint64_t& bytesLeft)
{
    XmlRelationships relationships;
    std::vector<long> wanted = wantedNumbers;
    // Sorting serves the binary search, and removing duplicates the size comparison that ends the
    // reading.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.empty())
        return relationships;
    // The ".rels" part sits in "_rels" beside the part: "xl/worksheets/sheet1.xml" gives
    // "xl/worksheets/_rels/sheet1.xml.rels", "book.xml" gives "_rels/book.xml.rels".
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    CRelationshipsReader reader(wanted, relationships);
    // A part that cannot be read whole gives no relationships, as one that cannot be parsed at all.
    if (!reader.ParsePart(zip, folder + "_rels/" + name + ".rels", bytesLeft))
        relationships.clear();
    return relationships;
}

bool ParseCellReference(const char* reference, uint32_t& row, uint32_t& column)
{
    const char* p = reference;
    uint64_t letters = 0;
    // Only upper-case letters count, so "b7" or "$B$7" is malformed; bijective base 26 makes "AA"
    // 1×26+1 = 27, column 26.
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        letters = letters * 26 + static_cast<uint64_t>(*p - 'A' + 1);
        // Checked at each step so the values cannot overflow; 65536 is the largest allowed, giving
        // index 65535.
        if (letters > 65536)
            return false;
    }
    uint64_t number = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + static_cast<uint64_t>(*p - '0');
        if (number > 65536)
            return false;
    }
    // Both parts are required, nothing may follow, and row number 0 is rejected since rows count
    // from 1.
    if (letters == 0 || p == digits || *p != '\0' || number == 0)
        return false;
    row = static_cast<uint32_t>(number - 1);
    column = static_cast<uint32_t>(letters - 1);
    return true;
}
