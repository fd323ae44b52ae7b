/*
 * Fetches the operating system's version text and converts it from UTF-8 to a wide string.
 */
#include "foundation/WindowsVersion.h"

#include "platform/SystemInfo.h"
#include "platform/TextEncoding.h"

void GetWindowsVersionText(std::wstring& text)
{
    text = ondrevo::Utf8ToWide(ondrevo::platform::OsVersionText());
}
