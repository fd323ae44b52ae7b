#include "ui/main/preview/windows/LinkTargets.h"

#include <QUrl>

QString WebAddressOfLink(const QString& text)
{
    QString candidate = text.trimmed();
    const qsizetype embedded = candidate.indexOf(QStringLiteral("http://"), 0, Qt::CaseInsensitive);
    if (embedded > 0) {
        candidate = candidate.mid(embedded);
        const qsizetype end = candidate.indexOf(QChar(' '));
        if (end > 0)
            candidate.truncate(end);
    }
    const QUrl url(candidate, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    return url.toString();
}
