/*
 * Returns a lookup that copies each key's text from the language manager.
 */
#include "ui/wizards/frame/TextLookup.h"

#include "foundation/LanguageManager.h"

TextLookup CurrentLanguageTexts()
{
    return [](const char* key) { return std::wstring(theLanguageManager.GetText(key)); };
}
