#pragma once

#include <functional>
#include <string>

// Where the wizards' texts come from: the current language by default; tests pass the key itself,
// so every computed text shows which keys it was made of.
using TextLookup = std::function<std::wstring(const char* key)>;

TextLookup CurrentLanguageTexts();
