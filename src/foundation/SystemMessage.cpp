/*
 * Gives the platform's text for an error number, either as UTF-8 or converted to a wide string.
 */
#include "foundation/SystemMessage.h"

#include "platform/ErrorText.h"
#include "platform/TextEncoding.h"

std::wstring FormatSystemMessage(int errorCode)
{
    return ondrevo::Utf8ToWide(GetErrorText(errorCode));
}

std::string GetErrorText(int errorCode)
{
    return ondrevo::platform::SystemErrorText(errorCode);
}
