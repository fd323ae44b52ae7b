/*
 * Maps control bytes to '.' for hex dumps and fetches the operating system's version text as a
 * wide string.
 */
#include "foundation/Utilities.h"

#include "platform/TextEncoding.h"
#include "platform/SystemInfo.h"

char ToPrintableChar(char byte)
{
    return static_cast<unsigned char>(byte) < 32 ? '.' : byte;
}

void GetWindowsVersionText(std::wstring& text)
{
    text = ondrevo::Utf8ToWide(ondrevo::platform::OsVersionText());
}
