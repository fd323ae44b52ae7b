#include "formats/office/DocumentText.h"

#include "formats/archives/ZipPartReader.h"
#include "formats/office/XmlPart.h"
#include "formats/text/Utf16Text.h"
#include "platform/TextEncoding.h"

#include <tinyxml2.h>

using tinyxml2::XMLElement;

// Paragraphs of the body in order, each the first text of each of its runs and a carriage return.
// Tables and other body children are not read.
int CDocumentText::OpenDocx(const uint8_t* data, size_t size)
{
    CZipPartReader zip;
    if (!zip.Open(data, size))
        return -1;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!ReadXmlPart(zip, "word/document.xml", doc))
        return -2;
    const XMLElement* document = doc.FirstChildElement("w:document");
    if (!document)
        return -3;
    const XMLElement* body = document->FirstChildElement("w:body");
    if (!body)
        return -4;
    if (!body->FirstChildElement("w:p"))
        return -5;
    std::wstring text;
    for (const XMLElement* p = body->FirstChildElement("w:p"); p; p = p->NextSiblingElement("w:p")) {
        for (const XMLElement* run = p->FirstChildElement("w:r"); run; run = run->NextSiblingElement("w:r")) {
            const XMLElement* t = run->FirstChildElement("w:t");
            if (!t || !t->GetText())
                continue;
            const std::wstring runText = ondrevo::Utf8ToWide(t->GetText());
            text.append(runText, 0, kMaxRunCharacters);
        }
        text.push_back(L'\r');
    }
    DocxText = Utf16FromWide(text);
    opened_ = true;
    return 0;
}
