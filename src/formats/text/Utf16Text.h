#pragma once

#include <string>
#include <string_view>

// UTF-16 code units (as documents store them) to the core's wide text and back. Surrogate pairs
// join into one character; a lone surrogate becomes U+FFFD, so no text is ever dropped.
std::wstring WideFromUtf16(std::u16string_view units);
// Characters above U+FFFF become surrogate pairs.
std::u16string Utf16FromWide(std::wstring_view text);
