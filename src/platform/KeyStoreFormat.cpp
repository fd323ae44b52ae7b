/*
 * Converts the key list to and from XML through tinyxml2. The document has a Registry root holding
 * Key elements with a path attribute, and each Key holds Value elements with name, type and an
 * optional encoding attribute. Text values are written as UTF-8 with backslash escapes, DWORD
 * values as decimal, and everything else as hex bytes. Decoding is all-or-nothing: any unexpected
 * element, attribute or value text makes DecodeKeyStore return nullopt, so the whole file is
 * treated as damaged.
 */
#include "platform/KeyStoreFormat.h"

#include "platform/TextEncoding.h"

#include <tinyxml2.h>

#include <cstdio>

namespace ondrevo::platform {

namespace {

bool NeedsEscape(wchar_t c)
{
    // The backslash itself is escaped, so that every backslash in stored text starts an escape and
    // UnescapeText can read it back unambiguously.
    return c < 0x20 || c == 0x7F || c == L'\\' || c == 0xFFFE || c == 0xFFFF;
}

std::wstring EscapeText(std::wstring_view text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (NeedsEscape(c)) {
            wchar_t code[8];
            // The buffer holds 8 characters and needs only 6: a backslash, four hex digits and the
            // terminator. For example, a tab becomes \0009 and a backslash becomes \005C.
            std::swprintf(code, 8, L"\\%04X", static_cast<unsigned>(c));
            out += code;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

std::optional<std::wstring> UnescapeText(std::wstring_view text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\\') {
            out.push_back(text[i]);
            continue;
        }
        // Four hex digits must follow the backslash, at positions i+1 to i+4. A text ending in
        // "\00" is rejected instead of being read past its end.
        if (i + 4 >= text.size())
            return std::nullopt;
        unsigned code = 0;
        for (size_t k = 1; k <= 4; ++k) {
            int digit = HexDigit(text[i + k]);
            if (digit < 0)
                return std::nullopt;
            code = code * 16 + static_cast<unsigned>(digit);
        }
        out.push_back(static_cast<wchar_t>(code));
        i += 4;
    }
    return out;
}

std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        // The cast to unsigned char keeps bytes above 0x7F from turning negative before HexDigit
        // rejects them.
        int high = HexDigit(static_cast<unsigned char>(text[i]));
        int low = HexDigit(static_cast<unsigned char>(text[i + 1]));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

const char* TypeName(uint32_t type)
{
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    default:
        return nullptr;
    }
}

std::optional<uint32_t> ParseTypeName(std::string_view name)
{
    for (uint32_t type : {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD})
        if (name == TypeName(type))
            return type;
    // Other registry types are kept by number.
    if (name.empty() || name.size() > 10 || name.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // stoull cannot throw here: the text holds at most 10 digits, and only digits. For example,
    // "7" gives type 7, while "4294967296" passes the digit check but fails the bound below. "4"
    // also parses, as REG_DWORD.
    unsigned long long number = std::stoull(std::string(name));
    if (number > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(number);
}

bool IsText(uint32_t type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// The text of a value whose bytes are a whole UTF-16LE text ended by its zero and that converts
// back to the same bytes.
std::optional<std::wstring> AsWellFormedText(const std::vector<uint8_t>& data)
{
    // The bytes must have an even length and end in a zero UTF-16 unit. The text is then converted
    // without that terminator.
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0)
        return std::nullopt;
    std::wstring text = Utf16LEToWide(data.data(), data.size() - 2);
    std::vector<uint8_t> again = WideToUtf16LE(text);
    again.push_back(0);
    again.push_back(0);
    // Bytes that do not survive the round trip unchanged are written as hex instead, so that
    // reading the file back yields the same bytes.
    if (again != data)
        return std::nullopt;
    return text;
}

void WriteValue(tinyxml2::XMLElement* element, const StoredValue& stored)
{
    const RegistryValue& value = stored.Value;
    element->SetAttribute("name", WideToUtf8(stored.Name).c_str());
    if (const char* name = TypeName(value.Type))
        element->SetAttribute("type", name);
    else
        element->SetAttribute("type", std::to_string(value.Type).c_str());

    // A text value that is not well formed, or a REG_DWORD whose length is not exactly 4, falls
    // through to the hex form at the end.
    if (IsText(value.Type)) {
        if (auto text = AsWellFormedText(value.Data)) {
            element->SetText(WideToUtf8(EscapeText(*text)).c_str());
            return;
        }
    } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
        // The last byte is widened first so that the 24-bit shift works on an unsigned value.
        uint32_t number = value.Data[0] | (value.Data[1] << 8) | (value.Data[2] << 16) |
                          (static_cast<uint32_t>(value.Data[3]) << 24);
        element->SetText(number);
        return;
    }
    // Reading back, hex keeps the type and the exact bytes, whatever the type is.
    element->SetAttribute("encoding", "hex");
    element->SetText(HexBytes(value.Data).c_str());
}

std::optional<RegistryValue> ReadValue(const tinyxml2::XMLElement* element)
{
    const char* typeText = element->Attribute("type");
    if (!typeText)
        return std::nullopt;
    auto type = ParseTypeName(typeText);
    if (!type)
        return std::nullopt;
    const char* text = element->GetText();
    std::string_view body = text ? text : "";
    // A value with child elements is rejected. An element with no text reads as an empty body.
    if (element->FirstChildElement())
        return std::nullopt;

    RegistryValue value;
    value.Type = *type;
    const char* encoding = element->Attribute("encoding");
    // The hex encoding takes precedence over the type: any type may carry raw bytes this way.
    if (encoding) {
        if (std::string_view(encoding) != "hex")
            return std::nullopt;
        auto bytes = ParseHexBytes(body);
        if (!bytes)
            return std::nullopt;
        value.Data = std::move(*bytes);
        return value;
    }
    // RegistryValue::Text adds the terminator that the escaped text in the file leaves out.
    if (IsText(*type)) {
        auto unescaped = UnescapeText(Utf8ToWide(body));
        if (!unescaped)
            return std::nullopt;
        return RegistryValue::Text(*unescaped, *type);
    }
    if (*type == REG_DWORD) {
        if (body.empty() || body.size() > 10 ||
            body.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        unsigned long long number = std::stoull(std::string(body));
        if (number > 0xFFFFFFFFull)
            return std::nullopt;
        return RegistryValue::Dword(static_cast<uint32_t>(number));
    }
    // Other types are always written as hex.
    return std::nullopt;
}

} // namespace

bool IsStorableName(std::wstring_view name)
{
    // Rejects control characters, the noncharacters FFFE and FFFF, surrogate halves and values
    // beyond 0x10FFFF. Names and paths are written unescaped into attributes, so these characters
    // are refused up front.
    for (wchar_t c : name)
        if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF) ||
            c > 0x10FFFF)
            return false;
    return true;
}

std::string EncodeKeyStore(const std::vector<StoredKey>& keys)
{
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("Registry");
    document.InsertEndChild(root);
    // Keys are written in list order, so parents, which are added first, come before their
    // children.
    for (const StoredKey& key : keys) {
        tinyxml2::XMLElement* keyElement = document.NewElement("Key");
        keyElement->SetAttribute("path", WideToUtf8(key.Path).c_str());
        root->InsertEndChild(keyElement);
        for (const StoredValue& value : key.Values) {
            tinyxml2::XMLElement* valueElement = document.NewElement("Value");
            WriteValue(valueElement, value);
            keyElement->InsertEndChild(valueElement);
        }
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating zero, which is dropped here.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

std::optional<std::vector<StoredKey>> DecodeKeyStore(const std::string& content)
{
    // Whitespace is preserved so that text values keep leading and trailing spaces through a save
    // and load.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(content.data(), content.size()) != tinyxml2::XML_SUCCESS)
        return std::nullopt;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (!root || std::string_view(root->Name()) != "Registry")
        return std::nullopt;

    std::vector<StoredKey> keys;
    for (const tinyxml2::XMLElement* keyElement = root->FirstChildElement(); keyElement;
         keyElement = keyElement->NextSiblingElement()) {
        const char* path = keyElement->Attribute("path");
        // Any child of the root that is not a Key with a path makes the whole file unreadable.
        if (std::string_view(keyElement->Name()) != "Key" || !path)
            return std::nullopt;
        StoredKey key;
        // Paths are not normalized or merged here; CKeyStore::EnsureLoaded does that.
        key.Path = Utf8ToWide(path);
        if (!IsStorableName(key.Path))
            return std::nullopt;
        for (const tinyxml2::XMLElement* valueElement = keyElement->FirstChildElement(); valueElement;
             valueElement = valueElement->NextSiblingElement()) {
            const char* name = valueElement->Attribute("name");
            if (std::string_view(valueElement->Name()) != "Value" || !name)
                return std::nullopt;
            auto value = ReadValue(valueElement);
            if (!value)
                return std::nullopt;
            key.Values.push_back({Utf8ToWide(name), std::move(*value)});
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

} // namespace ondrevo::platform
