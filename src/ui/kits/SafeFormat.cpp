/*
 * Substitutes arguments into a text in a single left-to-right scan and copies every other
 * character unchanged.
 */
#include "ui/kits/SafeFormat.h"

QString SafeFormat(const QString& text, const QStringList& arguments)
{
    QString result;
    result.reserve(text.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A trailing lone "%", or "%" before any other character, is copied as is. Example: "50%%
        // of %s" with {"x"} gives "50% of x".
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar kind = text[i + 1];
            if (kind == QLatin1Char('%')) {
                result += QLatin1Char('%');
                ++i;
                continue;
            }
            if (kind == QLatin1Char('s') && next < arguments.size()) {
                result += arguments[next++];
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}
