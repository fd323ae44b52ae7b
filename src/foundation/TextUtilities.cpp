/*
 * Stateless text helpers over wide and narrow strings: wildcard matching, placeholder replacement,
 * splitting, case conversion and hex parsing. The wide case conversions go through the platform's
 * locale-independent character mapping, while ToLowerA maps Windows-1252 bytes by itself.
 */
#include "foundation/TextUtilities.h"

#include "platform/CaseMapping.h"

int WildcardMatch(std::wstring_view pattern, std::wstring_view text)
{
    constexpr size_t None = std::wstring_view::npos;
    size_t p = 0;
    size_t t = 0;
    size_t afterStar = None; // pattern position after the last '*'
    size_t retryText = 0;    // text position where that '*' tries its next, longer run
    // Backtracking remembers only the last '*': on a mismatch the star takes one more text
    // character and matching resumes after it. For "a*c" against "abc", the star first takes
    // nothing and 'c' fails on 'b'; the star then takes "b" and 'c' matches.
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            afterStar = ++p;
            // A trailing '*' matches whatever text is left, so the answer is known at once.
            if (p == pattern.size())
                return 1;
            retryText = t;
        } else if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (afterStar == None) {
            return 0;
        } else {
            p = afterStar;
            t = ++retryText;
        }
    }
    // Once the text is used up, only stars may remain in the pattern, each matching an empty run,
    // so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size() ? 1 : 0;
}

bool ReplaceAll(const std::wstring& source, std::wstring& result, const std::wstring& placeholder,
                const std::wstring& value)
{
    result = source;
    // An empty placeholder would match again right after every insertion.
    if (placeholder.empty())
        return false;
    bool replaced = false;
    size_t position = 0;
    while ((position = result.find(placeholder, position)) != std::wstring::npos) {
        result.replace(position, placeholder.size(), value);
        // Moving past the value rather than the placeholder keeps a replacement of "x" by "xx"
        // from running forever.
        position += value.size();
        replaced = true;
    }
    return replaced;
}

bool SplitString(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& pieces)
{
    pieces.clear();
    if (separator.empty()) {
        pieces.push_back(text);
        return true;
    }
    size_t start = 0;
    size_t end = 0;
    while ((end = text.find(separator, start)) != std::wstring::npos) {
        pieces.push_back(text.substr(start, end - start));
        // Adjacent separators give an empty piece: "a,,b" split on "," gives "a", "" and "b".
        start = end + separator.size();
    }
    pieces.push_back(text.substr(start));
    return true;
}

std::wstring ToUpperString(const std::wstring& text)
{
    std::wstring result = text;
    for (wchar_t& c : result)
        c = ondrevo::platform::UpperCase(c);
    return result;
}

std::wstring ToUpper(const wchar_t* text)
{
    return text == nullptr ? std::wstring() : ToUpperString(text);
}

std::wstring ToLower(const wchar_t* text)
{
    std::wstring result = text == nullptr ? std::wstring() : std::wstring(text);
    for (wchar_t& c : result)
        c = ondrevo::platform::LowerCase(c);
    return result;
}

std::string ToLowerA(const char* text)
{
    std::string result = text == nullptr ? std::string() : std::string(text);
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        unsigned char lower = byte;
        // ASCII A-Z and the Windows-1252 letters 0xC0-0xDE lie 0x20 below their lower-case forms;
        // 0xD7 is the multiplication sign, which has none.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7))
            lower = static_cast<unsigned char>(byte + 0x20);
        else if (byte == 0x8A || byte == 0x8C || byte == 0x8E) // Š Œ Ž
            lower = static_cast<unsigned char>(byte + 0x10);
        else if (byte == 0x9F) // Ÿ
            lower = 0xFF;
        c = static_cast<char>(lower);
    }
    return result;
}

namespace {

template <typename Char> uint32_t ParseHexDigits(const Char* characters, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; characters != nullptr && i < count; ++i) {
        const Char c = characters[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        // Each character shifts the value left by four bits: "1F" gives 0x1 and then 0x1F, which
        // is 31.
        value = (value << 4) | digit;
    }
    return value;
}

} // namespace

uint32_t ParseHex(const char* characters, size_t count)
{
    return ParseHexDigits(characters, count);
}

uint32_t ParseHex(const wchar_t* characters, size_t count)
{
    return ParseHexDigits(characters, count);
}

char ToPrintableChar(char byte)
{
    // Only bytes 0-31 are replaced; 127 and every byte above it pass through unchanged.
    return static_cast<unsigned char>(byte) < 32 ? '.' : byte;
}
