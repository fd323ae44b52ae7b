/*
 * Wraps the text in a fixed RTF prologue and epilogue and escapes it one UTF-16 unit at a time, so
 * only ASCII reaches the output.
 */
#include "formats/text/RtfText.h"

#include "formats/text/Utf16Text.h"

namespace {

constexpr char kPrologue[] = "{\\rtf1\\ansi{\\fonttbl\\f0 Courier;}\\f0\\fs16\\pard ";
constexpr char kEpilogue[] = "\\par}";
constexpr char kHexDigits[] = "0123456789abcdef";

// \uN followed by the fallback \'3f, N in decimal.
void AppendUnicodeEscape(std::string& rtf, unsigned code)
{
    char digits[5];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code != 0);
    rtf += "\\u";
    while (count > 0)
        rtf += digits[--count];
    rtf += "\\'3f";
}

} // namespace

std::string TextToRtf(std::u16string_view text)
{
    std::string rtf;
    // Letters take four bytes, most other characters seven or eight.
    rtf.reserve(sizeof kPrologue + sizeof kEpilogue + text.size() * 5);
    rtf += kPrologue;
    for (const char16_t unit : text) {
        const unsigned c = unit;
        // Special units come first: 7, 11 and 13 end a paragraph, 12 ends two, a backslash and a
        // no-break space become plain spaces, and '-' is the only unit written as itself.
        switch (c) {
        case 7:
        case 11:
        case 13:
            rtf += "\\par";
            continue;
        case 12:
            rtf += "\\par\\par";
            continue;
        case 9:
            rtf += "\\tab";
            continue;
        case 45:
            rtf += '-';
            continue;
        case 92:
        case 160:
            rtf += ' ';
            continue;
        default:
            break;
        }
        if (c < 32) {
            rtf += ' ';
        } else if (c >= 64 && c <= 127) {
            const char escape[4] = {'\\', '\'', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
            rtf.append(escape, sizeof escape);
        } else {
            AppendUnicodeEscape(rtf, c);
        }
    }
    rtf += kEpilogue;
    return rtf;
}

std::string TextToRtf(std::wstring_view text)
{
    return TextToRtf(Utf16FromWide(text));
}
