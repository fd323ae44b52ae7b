#pragma once

#include <string>
#include <string_view>

// Plain text as the RTF the text preview shows: one Courier font, paragraphs as \par, letters as
// hexadecimal escapes and everything else as \u escapes, so the result is pure ASCII. Works on
// UTF-16 units: a character above U+FFFF becomes two \u groups.
std::string TextToRtf(std::u16string_view text);
std::string TextToRtf(std::wstring_view text);
