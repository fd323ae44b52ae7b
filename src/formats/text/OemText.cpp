/*
 * Converts byte by byte through the platform's OEM table, one wide character per byte.
 */
#include "formats/text/OemText.h"

#include "platform/OemCodePage.h"

std::wstring OemToWide(const uint8_t* bytes, size_t length)
{
    std::wstring text;
    text.reserve(length);
    for (size_t i = 0; i < length; ++i)
        text.push_back(ondrevo::OemCharToWide(bytes[i]));
    return text;
}
