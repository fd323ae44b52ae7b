/*
 * Converts between UTF-16 units and wide characters one code point at a time, replacing rather
 * than dropping what cannot be converted.
 */
#include "formats/text/Utf16Text.h"

namespace {

bool IsHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

} // namespace

std::wstring WideFromUtf16(std::u16string_view units)
{
    std::wstring text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate joins only with a low one that directly follows it: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            text.push_back(L'\uFFFD');
        } else {
            text.push_back(static_cast<wchar_t>(u));
        }
    }
    return text;
}

std::u16string Utf16FromWide(std::wstring_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        const auto code = static_cast<uint32_t>(c);
        // Values up to 0xFFFF, surrogate values among them, are copied as one unit; a value past
        // U+10FFFF, a negative wchar_t read as uint32_t among them, becomes U+FFFD.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else if (code > 0x10FFFF) {
            units.push_back(u'\uFFFD');
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}
