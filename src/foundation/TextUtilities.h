#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 1 when the text matches the pattern, else 0. '*' matches any run of characters (also none), '?'
// exactly one character, every other character only itself (case-sensitive: callers lower-case
// both sides for a case-blind match).
int WildcardMatch(std::wstring_view pattern, std::wstring_view text);

// The source with every placeholder replaced by the value, scanning on after each inserted value
// (a value holding the placeholder is not expanded again). True when anything was replaced; an
// empty placeholder replaces nothing.
bool ReplaceAll(const std::wstring& source, std::wstring& result, const std::wstring& placeholder,
                const std::wstring& value);

// The pieces between separators, the last one always included ("" gives one empty piece, "a, "
// gives "a" and ""). An empty separator gives the whole text as one piece. Always true.
bool SplitString(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& pieces);

// Case conversion by Unicode rules, independent of the process locale.
std::wstring ToUpperString(const std::wstring& text);
std::wstring ToUpper(const wchar_t* text);
std::wstring ToLower(const wchar_t* text);
// Lower-casing of a text in the ANSI code page (Windows-1252).
std::string ToLowerA(const char* text);

// The value of up to 8 hex digits, the first the most significant; a character that is not a hex
// digit counts 0 and still takes its digit's place.
uint32_t ParseHex(const char* characters, size_t count);
uint32_t ParseHex(const wchar_t* characters, size_t count);

// '.' for a byte below 32, any other byte unchanged (the hex dumps of the log and the preview).
char ToPrintableChar(char byte);
