#include "formats/text/AnsiText.h"

namespace {

// 0x80-0x9F of Windows-1252; the five bytes it leaves undefined map to the C1 control of the same
// value, as the system's own conversion does.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

wchar_t AnsiCharToWide(uint8_t byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return static_cast<wchar_t>(kHighControls[byte - 0x80]);
    return static_cast<wchar_t>(byte);
}

std::wstring AnsiToWide(const uint8_t* bytes, size_t length)
{
    std::wstring text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i)
        text.push_back(AnsiCharToWide(bytes[i]));
    return text;
}
