/*
 * Shows HTML in a word-wrapped label and routes its links. SetHtml first rewrites each sized font
 * tag to an explicit point size, through MapFontSizes and PointSizeForLevel. When a link is
 * activated, a link without the "app:" scheme goes to the desktop. An "app:" link emits
 * appLinkActivated and then runs the first handler registered under a matching name. Handlers
 * accumulate in m_handlers in registration order.
 */
#include "ui/kits/RichTextLabel.h"

#include "ui/kits/Desktop.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Level 3 is the label's own size. Levels are clamped to 1..10, and each level step multiplies the
// size by 1.15.
constexpr int kBaseLevel = 3;
constexpr int kLargestLevel = 10;
constexpr qreal kStepFactor = 1.15;

} // namespace

CRichTextLabel::CRichTextLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setWordWrap(true);
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, &CRichTextLabel::OnLinkActivated);
}

void CRichTextLabel::SetHtml(const QString& html)
{
    // A font without a point size (pointSizeF not positive) falls back to a 9-point base.
    setText(MapFontSizes(html, font().pointSizeF() > 0 ? font().pointSizeF() : 9.0));
}

void CRichTextLabel::OnAppLink(const QString& name, std::function<void()> handler)
{
    // Duplicate names are kept, but OnLinkActivated stops at the first match, so a later duplicate
    // never runs.
    m_handlers.emplace_back(name, std::move(handler));
}

void CRichTextLabel::OnLinkActivated(const QString& link)
{
    static const QString appScheme = QStringLiteral("app:");
    // The scheme test ignores case. Every other link, whatever its scheme, goes to the desktop
    // opener.
    if (!link.startsWith(appScheme, Qt::CaseInsensitive)) {
        Desktop().OpenUrl(this, link);
        return;
    }
    const QString name = link.mid(appScheme.size());
    // The signal is emitted before the handlers are searched, and it is emitted even when no
    // handler matches.
    emit appLinkActivated(name);
    for (const auto& [handlerName, handler] : m_handlers) {
        if (handlerName.compare(name, Qt::CaseInsensitive) == 0) {
            handler();
            return;
        }
    }
}

qreal CRichTextLabel::PointSizeForLevel(const QString& sizeValue, qreal basePointSize)
{
    const QString value = sizeValue.trimmed();
    bool ok = false;
    const int number = value.toInt(&ok);
    // A value that is not a number, such as an empty string, leaves the base size unchanged.
    if (!ok)
        return basePointSize;
    const bool relative = value.startsWith(QLatin1Char('+')) || value.startsWith(QLatin1Char('-'));
    // Example: "+4" gives 3+4=7, so base*1.15^4, about base*1.749. "+9" gives 12, clamped to 10.
    // An absolute "0" is clamped to 1, giving base/1.3225.
    const int level = std::clamp(relative ? kBaseLevel + number : number, 1, kLargestLevel);
    return basePointSize * std::pow(kStepFactor, level - kBaseLevel);
}

QString CRichTextLabel::MapFontSizes(const QString& html, qreal basePointSize)
{
    static const QRegularExpression fontTag(QStringLiteral("<(/?)font\\b([^>]*)>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sizeAttribute(
        QStringLiteral("\\s+size\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QString mapped;
    // Closing tags pop the innermost entry. A sized entry also closes the span that was added. A
    // closing tag that finds the stack empty is copied unchanged.
    std::vector<bool> sizedTags; // one per open <font>: whether it got a span
    qsizetype copiedUpTo = 0;
    auto matches = fontTag.globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch tag = matches.next();
        // Text between tags is copied verbatim.
        mapped += html.mid(copiedUpTo, tag.capturedStart() - copiedUpTo);
        copiedUpTo = tag.capturedEnd();
        if (!tag.captured(1).isEmpty()) {
            const bool sized = !sizedTags.empty() && sizedTags.back();
            if (!sizedTags.empty())
                sizedTags.pop_back();
            mapped += sized ? QStringLiteral("</span></font>") : tag.captured(0);
            continue;
        }
        QString attributes = tag.captured(2);
        // Only the first size attribute in a tag is found and removed.
        const QRegularExpressionMatch size = sizeAttribute.match(attributes);
        if (!size.hasMatch()) {
            sizedTags.push_back(false);
            mapped += tag.captured(0);
            continue;
        }
        // Only one of the three alternatives (double-quoted, single-quoted, bare) matched, so the
        // concatenation is just that one's text.
        const QString value = size.captured(2) + size.captured(3) + size.captured(4);
        // The leading whitespace goes with the attribute. Other attributes, such as face, stay on
        // the font tag.
        attributes.remove(size.capturedStart(), size.capturedLength());
        const qreal points = PointSizeForLevel(value, basePointSize);
        sizedTags.push_back(true);
        // Example: <font face="Arial" size="+4"> at base 9 becomes <font face="Arial"><span
        // style="font-size:15.7pt">.
        mapped += QStringLiteral("<font%1><span style=\"font-size:%2pt\">")
                      .arg(attributes, QString::number(points, 'f', 1));
    }
    mapped += html.mid(copiedUpTo);
    return mapped;
}
