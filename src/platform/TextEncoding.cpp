/*
 * Converts between wide strings of code points and UTF-8 or UTF-16LE bytes by hand, without locale
 * state. IsEncodable sets the range all four conversions accept: at most 0x10FFFF and outside the
 * surrogates. Any other value, and any malformed input sequence, becomes U+FFFD.
 */
#include "platform/TextEncoding.h"

namespace ondrevo {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsEncodable(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

} // namespace

std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // ASCII bytes map to themselves. A lead byte in 0x80..0xBF or 0xF8..0xFF cannot start a
        // sequence and becomes one U+FFFD.
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int extra;
        char32_t c;
        char32_t minimum;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Only continuation bytes (10xxxxxx) are taken; the loop stops early at the text's end or
        // at any other byte.
        int taken = 0;
        while (taken < extra && i + 1 + taken < text.size() &&
               (static_cast<unsigned char>(text[i + 1 + taken]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + 1 + taken]) & 0x3F);
            ++taken;
        }
        // A short sequence, an overlong form (C0 80 decodes to 0, below its minimum 0x80), a
        // surrogate or a value above 0x10FFFF becomes one U+FFFD. i skips only the bytes read, so
        // the byte that broke a sequence is decoded afresh.
        if (taken < extra || c < minimum || !IsEncodable(c)) {
            out.push_back(kReplacement);
            i += 1 + taken;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += 1 + extra;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        char32_t c = static_cast<char32_t>(wc);
        if (!IsEncodable(c))
            c = kReplacement;
        // U+00E9 is below 0x800, so it becomes C3 A9 (0xC0|0x03, then 0x80|0x29).
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::vector<uint8_t> WideToUtf16LE(std::wstring_view text)
{
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    auto put = [&out](char32_t unit) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    };
    for (wchar_t wc : text) {
        char32_t c = static_cast<char32_t>(wc);
        if (!IsEncodable(c))
            c = kReplacement;
        if (c < 0x10000) {
            put(c);
        } else {
            // For U+1F600, c becomes 0xF600, giving high unit 0xD83D and low unit 0xDE00, each
            // written low byte first.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

std::wstring Utf16LEToWide(const uint8_t* bytes, size_t length)
{
    std::wstring out;
    out.reserve(length / 2);
    size_t count = length / 2;
    for (size_t i = 0; i < count; ++i) {
        char32_t unit = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        // A high surrogate joins the next unit only if that unit is a low surrogate. Otherwise it
        // becomes U+FFFD like any unpaired surrogate, and the next unit is read on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            char32_t low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        out.push_back(unit >= 0xD800 && unit <= 0xDFFF ? static_cast<wchar_t>(kReplacement)
                                                       : static_cast<wchar_t>(unit));
    }
    // An odd final byte cannot form a unit and adds one U+FFFD.
    if (length % 2 != 0)
        out.push_back(static_cast<wchar_t>(kReplacement));
    return out;
}

} // namespace ondrevo
