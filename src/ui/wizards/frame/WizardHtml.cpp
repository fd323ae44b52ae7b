/*
 * Builds the HTML fragments the wizard pages share; only the text is escaped, while size and link
 * name go in as given.
 */
#include "ui/wizards/frame/WizardHtml.h"

#include "foundation/LanguageManager.h"

#include <cwchar>

QString TitleHtml(const QString& size, const QString& text)
{
    return QStringLiteral("<font face=\"Arial\" size=\"%1\" color=\"#000000\"><b>%2</b></font>")
        .arg(size, text.toHtmlEscaped());
}

QString AppLinkHtml(const QString& name, const QString& text, const QString& size)
{
    // An empty size leaves the attribute out, so the link keeps the size around it.
    const QString sizeAttribute = size.isEmpty() ? QString() : QStringLiteral(" size=\"%1\"").arg(size);
    return QStringLiteral("<font face=\"Arial\" color=\"#0000FF\"%1><b><a href=\"app:%2\">%3</a></b></font>")
        .arg(sizeAttribute, name, text.toHtmlEscaped());
}

QString PageTitleSize(bool smallInFrench)
{
    const wchar_t* language = theLanguageManager.GetLanguageName(theLanguageManager.GetCurrentLanguage());
    // Matches the English language names: German always gives size 1, French only when asked.
    const bool small =
        std::wcscmp(language, L"German") == 0 || (smallInFrench && std::wcscmp(language, L"French") == 0);
    return small ? QStringLiteral("1") : QStringLiteral("3");
}
