#include "formats/text/RtfText.h"

#include "formats/text/Utf16Text.h"

#include <cstdio>

std::string TextToRtf(std::u16string_view text)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Courier;}\\f0\\fs16\\pard ";
    char escape[16];
    for (const char16_t unit : text) {
        const unsigned c = unit;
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
            rtf += "-";
            continue;
        case 92:
        case 160:
            rtf += " ";
            continue;
        default:
            break;
        }
        if (c < 32) {
            rtf += " ";
        } else if (c >= 64 && c <= 127) {
            std::snprintf(escape, sizeof escape, "\\'%x", c);
            rtf += escape;
        } else {
            std::snprintf(escape, sizeof escape, "\\u%u\\'3f", c);
            rtf += escape;
        }
    }
    rtf += "\\par}";
    return rtf;
}

std::string TextToRtf(std::wstring_view text)
{
    return TextToRtf(Utf16FromWide(text));
}
