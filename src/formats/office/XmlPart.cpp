#include "formats/office/XmlPart.h"

#include "formats/archives/ZipPartReader.h"

#include <cstdlib>
#include <cstring>
#include <tinyxml2.h>

bool ReadXmlPart(CZipPartReader& zip, const std::string& part, tinyxml2::XMLDocument& doc)
{
    std::string contents;
    if (!zip.ReadPart(part, contents))
        return false;
    return doc.Parse(contents.data(), contents.size()) == tinyxml2::XML_SUCCESS;
}

long RelationshipNumber(const char* id)
{
    return std::strlen(id) > 3 ? std::strtol(id + 3, nullptr, 10) : 0;
}

XmlRelationships ReadXmlRelationships(CZipPartReader& zip, const std::string& part)
{
    XmlRelationships relationships;
    const size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
    tinyxml2::XMLDocument doc(true, tinyxml2::COLLAPSE_WHITESPACE);
    if (!ReadXmlPart(zip, folder + "_rels/" + name + ".rels", doc))
        return relationships;
    const tinyxml2::XMLElement* root = doc.FirstChildElement("Relationships");
    if (!root)
        return relationships;
    for (const auto* r = root->FirstChildElement(); r; r = r->NextSiblingElement()) {
        const char* id = r->Attribute("Id");
        const char* target = r->Attribute("Target");
        if (!id || !target)
            continue;
        const char* mode = r->Attribute("TargetMode");
        std::string path;
        if (mode && std::strcmp(mode, "External") == 0)
            path = target;
        else if (target[0] == '/')
            path = target + 1;
        else
            path = std::string("xl/") + target;
        relationships[RelationshipNumber(id)] = path;
    }
    return relationships;
}

bool ParseCellReference(const char* reference, uint32_t& row, uint32_t& column)
{
    const char* p = reference;
    uint64_t letters = 0;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        letters = letters * 26 + static_cast<uint64_t>(*p - 'A' + 1);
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
    if (letters == 0 || p == digits || *p != '\0' || number == 0)
        return false;
    row = static_cast<uint32_t>(number - 1);
    column = static_cast<uint32_t>(letters - 1);
    return true;
}
