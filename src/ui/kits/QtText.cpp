/*
 * Thin conversions between std::wstring and QString, plus language-text lookup as QString from
 * theLanguageManager.
 */
#include "ui/kits/QtText.h"

#include "foundation/LanguageManager.h"

QString QStringFromWide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

std::wstring WideFromQString(const QString& text)
{
    return text.toStdWString();
}

QString LanguageText(const char* id)
{
    return QString::fromWCharArray(theLanguageManager.GetText(id));
}
